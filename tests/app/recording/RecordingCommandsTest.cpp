/*
 * Whole recordings are made with the shared recorder, started and stopped by menu actions, the
 * control's buttons, a global shortcut or direct calls, and the saved movie is then measured. The
 * phase goes from idle, through selecting when an area is picked, to recording, with pauses in
 * between, then to finishing and back to idle. Movies are looked at only after that last idle,
 * when saving is over. Starting and saving need the event loop, so the tests wait by serving it,
 * never by blocking.
 */
#include "CommandsTestSupport.h"

#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/AreaOutline.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/RecAction.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/RecordingControl.h"
#include "app/recording/SelectionOverlay.h"
#include "fixtures/Tone.h"
#include "kit/Combo.h"
#include "platform/media/AudioReader.h"
#include "platform/media/MovieInfo.h"
#include "support/PanelTestSupport.h"
#include "support/ScopedEnv.h"
#include "support/SoundServer.h"

#include <numeric>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

using Phase = ScreenRecorder::Phase;

namespace {

// A panel that was not made yet is null and counts as hidden.
bool visible(const OverlayPanel* panel)
{
    return panel && panel->isVisible();
}

double movieLength(const std::filesystem::path& movie)
{
    return media::probe(movie).duration;
}

} // namespace

TEST_F(RecorderTest, RecordScreenThenStopSavesOneMovieAndShowsTheCard)
{
    // Stays empty to the end, which shows that the folder in the options was not the one written
    // to.
    QTemporaryDir elsewhere;
    RecordingOptions options = recorder().options();
    options.folderPath = elsewhere.path().toStdString(); // the test folder wins
    recorder().setOptions(options);
    RecAction(RecAction::screen).run();
    EXPECT_EQ(recorder().phase(), Phase::idle) << "the start runs from the event loop";
    ASSERT_TRUE(waitForPhase(Phase::recording));
    EXPECT_TRUE(visible(RecordingControl::shared().panel()));
    EXPECT_EQ(RecordingControl::shared().panel()->alphaValue(), 1);
    QTest::qWait(1200);

    RecAction(RecAction::stop).run();
    // The phase changes and the control goes away within the call itself; only the saving takes
    // longer.
    EXPECT_EQ(recorder().phase(), Phase::finishing);
    EXPECT_FALSE(visible(RecordingControl::shared().panel()));
    ASSERT_TRUE(waitForPhase(Phase::idle, 20000));

    ASSERT_EQ(movies().size(), 1u);
    ASSERT_TRUE(recorder().last().has_value());
    EXPECT_EQ(recorder().last()->url, movies().front());
    EXPECT_NEAR(movieLength(movies().front()), 1.2, 0.3);
    EXPECT_EQ(media::probe(movies().front()).videoSize(), QSize(1440, 900));
    EXPECT_TRUE(visible(RecordingCard::shared().panel()));
    ASSERT_TRUE(RecordingCard::shared().recording().has_value());
    EXPECT_EQ(RecordingCard::shared().recording()->url, movies().front());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(RecorderTest, PausingAndResumingTwiceJoinsThreePartsIntoOneMovieOfTheirLength)
{
    RecordingOptions options = recorder().options();
    // Gives the parts a sound track, so that joining is checked for sound as well as picture.
    options.systemAudio = true;
    recorder().setOptions(options);
    const StartResult started = track(recorder().start(RecordKind::screen, std::nullopt));
    ASSERT_TRUE(resultOf(started));
    // Two pauses cut the recording into three parts of about 700 ms each.
    for (int part = 0; part < 2; ++part) {
        QTest::qWait(700);
        recorder().pause();
        ASSERT_EQ(recorder().phase(), Phase::paused);
        const double atPause = recorder().elapsed(std::chrono::steady_clock::now());
        QTest::qWait(400);
        // Compared exactly, although 400 ms have passed: the clock must stand still while paused,
        // not merely run slowly.
        EXPECT_EQ(recorder().elapsed(std::chrono::steady_clock::now()), atPause)
            << "paused time does not count";
        recorder().resume();
        ASSERT_EQ(recorder().phase(), Phase::recording);
    }
    QTest::qWait(700);
    const double recorded = recorder().elapsed(std::chrono::steady_clock::now());
    // 3 x 0.7 s = 2.1 s. Counting the two pauses of 0.4 s would give 2.9 s, well outside the
    // tolerance.
    EXPECT_NEAR(recorded, 2.1, 0.2);
    stopAndWaitForSave();

    ASSERT_EQ(movies().size(), 1u);
    ASSERT_TRUE(recorder().last().has_value());
    const std::vector<double>& partDurations = recorder().last()->partDurations;
    ASSERT_EQ(partDurations.size(), 3u);
    const double sum = std::accumulate(partDurations.begin(), partDurations.end(), 0.0);
    const media::MovieInfo movie = media::probe(movies().front());
    EXPECT_NEAR(movie.duration, sum, 0.1);
    EXPECT_NEAR(sum, recorded, 0.3);
    EXPECT_EQ(movie.count(media::MediaType::audio), 1) << "the parts' sound joins too";
}

TEST_F(RecorderTest, TheControlsButtonsPauseResumeAndStop)
{
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::screen, std::nullopt))));
    RecordingControl& control = RecordingControl::shared();
    // Emitted as a click would do it. The phase is checked right after, with no event loop in
    // between, so the recorder has to react within the emit.
    emit control.pauseClicked();
    EXPECT_EQ(recorder().phase(), Phase::paused);
    emit control.resumeClicked();
    EXPECT_EQ(recorder().phase(), Phase::recording);
    QTest::qWait(500);
    emit control.stopClicked();
    EXPECT_EQ(recorder().phase(), Phase::finishing);
    ASSERT_TRUE(waitForPhase(Phase::idle, 20000));
    ASSERT_TRUE(recorder().last().has_value());
    // One pause makes two parts, and the first counts although it was paused almost at once.
    EXPECT_EQ(recorder().last()->partDurations.size(), 2u);
}

TEST_F(RecorderTest, AnAreaPickedByDraggingIsRecordedInsideItsOutline)
{
    RecAction(RecAction::area).run();
    ASSERT_TRUE(waitForPhase(Phase::selecting));
    // The phase can change before the overlay has its panels, and a drag needs them to land on.
    ASSERT_TRUE(QTest::qWaitFor([] { return !SelectionOverlay::shared().panels().empty(); }, 3000));
    const Rect screen = Screens::frame(Screens::withMouse());
    // The drag starts 150 below the top edge and goes right and down, since y grows upwards.
    const Rect::Point from {screen.minX() + 200, screen.maxY() - 150};
    panels_test::drag(from, {from.x + 320, from.y - 240});
    ASSERT_TRUE(waitForPhase(Phase::recording));
    EXPECT_TRUE(visible(AreaOutline::shared().panel()));
    const Rect outline = AreaOutline::shared().panel()->frame();
    // The outline is larger than the area by its growth on both sides, while the movie below
    // measures exactly 320 x 240: the growth is not recorded.
    EXPECT_NEAR(outline.width(), 320 + 2 * AreaOutline::kGrowth, 1);
    EXPECT_NEAR(outline.height(), 240 + 2 * AreaOutline::kGrowth, 1);
    QTest::qWait(800);
    stopAndWaitForSave();

    EXPECT_FALSE(visible(AreaOutline::shared().panel()));
    ASSERT_EQ(movies().size(), 1u);
    EXPECT_EQ(media::probe(movies().front()).videoSize(), QSize(320, 240));
}

TEST_F(RecorderTest, AWindowThatClosesWhileRecordedEndsTheRecordingAndWhatWasRecordedIsSaved)
{
    // Held by pointer so that the window can be closed in the middle of the test.
    auto window = std::make_unique<panels_test::ForeignWindow>(300, 200, 400, 300);
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::window, Selection::window(window->id())))));
    QTest::qWait(800);
    window.reset();
    // Waits for the end of recording, not for finishing, which may already be over between two
    // looks.
    ASSERT_TRUE(QTest::qWaitFor([] { return recorder().phase() != Phase::recording; }, 5000));
    EXPECT_EQ(noticeText(), "Recording stopped. The window closed.");
    ASSERT_TRUE(waitForPhase(Phase::idle, 20000));
    ASSERT_EQ(movies().size(), 1u);
    EXPECT_GT(movieLength(movies().front()), 0.5);
}

TEST_F(RecorderTest, ASoundServerThatRestartsWhileRecordedLeavesAGapOfSilenceAndTheRecordingRunning)
{
    // A server of its own, whose only added source is an 880 Hz tone that can be recognised in the
    // movie. The address is put into the environment before the recorder opens the microphone.
    SoundServer server({"module-sine-source source_name=test_sine rate=48000 frequency=880"});
    const ScopedEnv address("PULSE_SERVER", server.address());
    ASSERT_TRUE(server.start());
    recorder().updateOptions([](RecordingOptions& options) { options.microphone = true; });
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::screen, std::nullopt))));
    QElapsedTimer clock; // a little behind the movie's own time
    clock.start();
    QTest::qWait(1500);
    const double killed = double(clock.elapsed()) / 1000;
    server.kill();
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return noticeText()
                == "The sound was interrupted. Recording goes on without it until it is back.";
        },
        10000))
        << noticeText();
    // Keeps the gap long enough to measure: 0.7 s is cut off at either end below, so at least 2.0
    // - 1.4 = 0.6 s of silence remain.
    QTest::qWait(2000);
    const double restarted = double(clock.elapsed()) / 1000;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.recordedFrom(); }, 10000)) << "the microphone is back";
    const double back = double(clock.elapsed()) / 1000;
    QTest::qWait(2500);
    EXPECT_EQ(recorder().phase(), Phase::recording);
    const double stopping = double(clock.elapsed()) / 1000;
    stopAndWaitForSave();

    ASSERT_EQ(movies().size(), 1u);
    const auto info = media::probe(movies().front());
    EXPECT_GE(info.duration, stopping - 1.0) << "the whole recording is saved";
    ASSERT_EQ(info.count(media::MediaType::audio), 1) << "the microphone";
    const auto microphone = media::readAudio(movies().front(), 0);
    // Also guards the slices taken below, which must not reach past the end of the samples.
    ASSERT_NEAR(double(microphone.size()) / 48000, info.duration, 0.1) << "the track spans the recording";
    // Cuts out a stretch given in seconds at 48000 samples each: from 2 to 3 takes 48000 samples,
    // starting at sample 96000.
    const auto seconds = [&](double from, double to) {
        return std::span(microphone).subspan(size_t(from * 48000), size_t((to - from) * 48000));
    };
    // A source's stamps can be up to half a second early while its latency settles.
    EXPECT_LT(fixtures::peak(seconds(killed + 0.7, restarted - 0.7)), 0.01f)
        << "silence while the server is gone";
    // At least 2.5 s were recorded after the return. With a movie up to 1 s shorter than the
    // clock, the stretch still runs from 1.0 s to 1.1 s after it or longer.
    EXPECT_GT(fixtures::toneLevel(seconds(back + 1.0, info.duration - 0.4), 48000, 880), 0.5)
        << "the sound again once it is back";
}

TEST_F(RecorderTest, AGlobalShortcutStartsAndThenStopsARecording)
{
    // Must be the same combination that xdotool types below, where the command modifier is the
    // Super key.
    HotkeyCenter::shared().set(Combo {111, Mods::control | Mods::command}, RecAction::screen);
    ASSERT_TRUE(HotkeyCenter::shared().inUse().empty());
    const auto press = [] { return QProcess::execute(QStringLiteral("xdotool"), {"key", "ctrl+super+F12"}); };
    ASSERT_EQ(press(), 0);
    ASSERT_TRUE(waitForPhase(Phase::recording));
    QTest::qWait(800);
    ASSERT_EQ(press(), 0);
    // The key press travels through the X server, so the stop comes a little later, unlike a
    // direct call.
    ASSERT_TRUE(QTest::qWaitFor([] { return recorder().phase() == Phase::finishing; }, 3000));
    ASSERT_TRUE(waitForPhase(Phase::idle, 20000));
    EXPECT_EQ(movies().size(), 1u);
    // The shortcut centre is shared, so the shortcut is taken out again for the tests that follow.
    HotkeyCenter::shared().set(std::nullopt, RecAction::screen);
}

TEST_F(RecorderTest, StopsInARowSaveExactlyOneMovie)
{
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::screen, std::nullopt))));
    QTest::qWait(800);
    // A held key, a click and a key, a queued shortcut: every Stop after the first finds the
    // recording finishing.
    recorder().stop();
    recorder().stop();
    RecAction(RecAction::stop).run();
    // A record command would start a recording when idle; while finishing it must do nothing.
    RecAction(RecAction::screen).run();
    EXPECT_EQ(recorder().phase(), Phase::finishing);
    ASSERT_TRUE(waitForPhase(Phase::idle, 20000));
    // Starts run from the event loop, so one that was wrongly queued would show only after some
    // time in it.
    QTest::qWait(300);
    EXPECT_EQ(recorder().phase(), Phase::idle) << "no recording was started while saving";
    EXPECT_EQ(movies().size(), 1u);
    // Searching backwards from position 0 finds the text only at the very start of the notice, so
    // this says that the notice does not begin that way.
    EXPECT_EQ(noticeText().rfind("Couldn’t save", 0), std::string::npos);
}

TEST_F(RecorderTest, ARecordCommandWhileRecordingStopsIt)
{
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::screen, std::nullopt))));
    QTest::qWait(500);
    // A different kind of recording than the one running, yet it stops that one and opens no
    // picker.
    RecAction(RecAction::area).run();
    EXPECT_EQ(recorder().phase(), Phase::finishing);
    ASSERT_TRUE(waitForPhase(Phase::idle, 20000));
    EXPECT_EQ(movies().size(), 1u);
}

TEST_F(RecorderTest, QuittingWhileRecordingSavesTheRecordingFirst)
{
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::screen, std::nullopt))));
    QTest::qWait(800);
    // As the application ends: its event loop has returned.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // No wait follows: the call itself has to return with the movie saved and the phase back at
    // idle.
    recorder().finishBeforeQuit();

    EXPECT_EQ(recorder().phase(), Phase::idle);
    ASSERT_EQ(movies().size(), 1u);
    EXPECT_NEAR(movieLength(movies().front()), 0.8, 0.3);
}
