/*
 * Takes the recorder through whole starts on a live X server and checks what is left afterwards:
 * the phase, the panels, the notice text and the movie files. A case sets the options first, then
 * hands the pending start to track(), so that it can stop, change or disturb the recorder before
 * resultOf() waits for the outcome. Stopping makes a pending start stale, and several cases check
 * that its late end does not touch what came after it. The recorder, the panels and the notice are
 * shared objects, so a marker text is put into the notice where a case must show that nothing was
 * reported.
 */
#include "CommandsTestSupport.h"
#include "platform/capture/CaptureTestSupport.h"

#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/CameraBubble.h"
#include "app/recording/RecordingControl.h"
#include "app/recording/RecordingCountdown.h"
#include "app/recording/SelectionOverlay.h"
#include "platform/capture/CameraFeed.h"
#include "platform/capture/CameraSource.h"
#include "platform/capture/RecordingOutput.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MovieInfo.h"
#include "support/PanelTestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using Phase = ScreenRecorder::Phase;

namespace {

// A window number the X server never gave out.
constexpr quint32 kNoWindow = 0x7ffffff0;

// The panel may not exist yet, which counts as not visible. So does one that is still fading, as
// only full opacity passes.
bool controlVisible()
{
    const OverlayPanel* panel = RecordingControl::shared().panel();
    return panel && panel->isVisible() && panel->alphaValue() == 1;
}

// Waits for the tool to end. A tool that is missing or crashes gives a negative code, so it counts
// as a failure just like a nonzero exit.
bool xrandr(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xrandr"), arguments) == 0;
}

} // namespace

// Each monitor is 720 pixels wide and 900 high, the right one starting at x 720. The steps are
// chained so that the first failure ends the split, and the last one waits until Qt has seen both
// screens too.
TEST_F(RecorderTest, AMonitorUnpluggedDuringTheCountdownEndsTheStartWithANotice)
{
    // The server's one screen as a left and a right monitor; the area lies on the right one.
    const bool split = xrandr({"--setmonitor", "qc-left", "720/190x900/240+0+0", "screen"})
        && xrandr({"--setmonitor", "qc-right", "720/190x900/240+720+0", "none"})
        && QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 5000);
    // Made before the check for success, so that a split that got only halfway is undone as well
    // when the case is skipped.
    const auto restore = qScopeGuard([] {
        xrandr({"--delmonitor", "qc-right"});
        xrandr({"--delmonitor", "qc-left"});
        (void)QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 5000);
    });
    if (!split)
        GTEST_SKIP() << "the X server cannot be split into two monitors";
    recorder().updateOptions([](RecordingOptions& options) { options.countdown = true; });
    // The monitors are laid out in the X server's root coordinates, while selections are in global
    // points, so the whole root area is converted first.
    const Rect whole = Screens::fromRoot(Rect(0, 0, 1440, 900));
    // Starts 900 from the left edge and ends at 1220, so it lies wholly on the right monitor,
    // which begins at 720.
    const Rect area(whole.minX() + 900, whole.minY() + 300, 320, 240);

    const StartResult started = track(recorder().start(RecordKind::area, Selection::area(area)));
    ASSERT_TRUE(waitForPhase(Phase::countdown));
    // Removed only once the countdown runs, so the display was there when the start was made and
    // goes missing before recording begins.
    ASSERT_TRUE(xrandr({"--delmonitor", "qc-right"}));
    EXPECT_FALSE(resultOf(started));
    EXPECT_EQ(recorder().phase(), Phase::idle);
    EXPECT_EQ(noticeText(), "Couldn’t start recording. The display is gone.");
    EXPECT_FALSE(controlVisible());
    // A start that fails before it records must not leave a movie behind.
    EXPECT_TRUE(movies().empty());
}

TEST_F(RecorderTest, AStreamThatCannotStartEndsTheStartWithANoticeAndNoPanels)
{
    // Giving the selection directly skips the picker, so the failure comes from the stream itself.
    const StartResult started = track(recorder().start(RecordKind::window, Selection::window(kNoWindow)));
    EXPECT_FALSE(resultOf(started));
    EXPECT_EQ(recorder().phase(), Phase::idle);
    EXPECT_EQ(noticeText(), "Couldn’t start recording. The window closed.");
    EXPECT_FALSE(controlVisible());
    // controlVisible() is also false for a panel that is merely fading, so the panel is asked
    // directly whether it is hidden. It must exist at this point.
    EXPECT_FALSE(RecordingControl::shared().panel()->isVisible());
}

TEST_F(RecorderTest, AStaleStartWhoseStreamFailsLeavesTheNewerRecordingAlone)
{
    // This start is bound to fail, but its failure arrives later, when the second start is already
    // under way.
    const StartResult stale = track(recorder().start(RecordKind::window, Selection::window(kNoWindow)));
    // start() reaches this phase before it returns, even without a countdown, so the stop below
    // surely falls while the stream is pending.
    ASSERT_EQ(recorder().phase(), Phase::countdown) << "waiting for its stream";
    recorder().stop();
    // Begun before the stale start has reported anything, so that the two overlap.
    const StartResult newer = track(recorder().start(RecordKind::screen, std::nullopt));
    EXPECT_FALSE(resultOf(stale));
    ASSERT_TRUE(resultOf(newer));
    // Gives any late cleanup of the stale start time to do harm before the newer recording is
    // checked.
    QTest::qWait(200);
    EXPECT_EQ(recorder().phase(), Phase::recording);
    EXPECT_TRUE(controlVisible());
    // The stale start was already stopped by the user, so its failure is not worth a notice.
    EXPECT_NE(noticeText(), "Couldn’t start recording. The window closed.");
    stopAndWaitForSave();
    EXPECT_EQ(movies().size(), 1u);
}

TEST_F(RecorderTest, AResumedPartTakesTheCodecOfTheFirstPartWhateverAStaleStartChose)
{
    if (!capture::RecordingOutput::availableVideoCodecTypes().contains(QStringLiteral("hvc1")))
        GTEST_SKIP() << "no HEVC encoder";
    // A stale HEVC start and the newer H.264 one build their streams at the same time; whichever
    // ends last, the newer recording's parts must all be H.264, or they cannot be joined. The
    // order differs from run to run, so a few rounds meet both.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // One local copy serves both starts. Only its codec changes between them, so the codec is
        // the sole difference.
        RecordingOptions options = recorder().options();
        options.codec = Codec::hevc;
        // Set before the start, which takes its options at that moment.
        recorder().setOptions(options);
        const StartResult stale = track(recorder().start(RecordKind::screen, std::nullopt));
        ASSERT_EQ(recorder().phase(), Phase::countdown) << "waiting for its stream";
        recorder().stop();
        options.codec = Codec::h264;
        recorder().setOptions(options);
        const StartResult newer = track(recorder().start(RecordKind::screen, std::nullopt));
        ASSERT_TRUE(resultOf(newer));
        EXPECT_FALSE(resultOf(stale));
        // Asked after both starts have ended, so a late write by the HEVC start would show here.
        EXPECT_EQ(recorder().codec(), Codec::h264);
        QTest::qWait(300); // a few frames in each part
        // Pausing closes the first part and resuming opens the second, which is the moment a
        // wrongly remembered codec would be used.
        recorder().pause();
        recorder().resume();
        ASSERT_EQ(recorder().phase(), Phase::recording);
        QTest::qWait(300); // a few frames in each part
        stopAndWaitForSave();
        // The movies of earlier rounds stay in the folder, so round 0 expects one and round 4
        // expects five.
        ASSERT_EQ(movies().size(), std::size_t(round + 1)) << noticeText();
        ASSERT_TRUE(recorder().last().has_value());
        // One pause gives two parts, which shows that the saved movie really was joined.
        EXPECT_EQ(recorder().last()->partDurations.size(), 2u);
        const auto info = media::probe(recorder().last()->url);
        const auto* video = info.track(media::MediaType::video);
        ASSERT_TRUE(video);
        // Read from the file and not from the recorder, so it shows what was encoded.
        EXPECT_EQ(video->codec, "h264");
    }
}

TEST_F(RecorderTest, StopWhileTheStreamIsBuiltUndoesTheStreamAndItsPartFile)
{
    // Compared with a list taken beforehand, since the folder need not be empty when the case
    // begins.
    const auto partsBefore = parts();
    const StartResult started = track(recorder().start(RecordKind::screen, std::nullopt));
    ASSERT_EQ(recorder().phase(), Phase::countdown);
    recorder().stop();
    // stop() goes idle before it returns, while the stream being built is undone later.
    EXPECT_EQ(recorder().phase(), Phase::idle) << "at once";
    // Waits until the pending start has unwound. The part files may be compared only after that,
    // since one could still be there before.
    EXPECT_FALSE(resultOf(started));
    EXPECT_EQ(recorder().phase(), Phase::idle);
    EXPECT_FALSE(controlVisible());
    EXPECT_EQ(parts(), partsBefore) << "no part file is left behind";
    EXPECT_TRUE(movies().empty());
}

TEST_F(RecorderTest, EscapeOrStopInThePickerOrTheCountdownEndsTheStartWithNothingOnScreen)
{
    // byEscape chooses between a key press and a direct call of stop(), and waitingIn is the phase
    // in which the start is interrupted.
    struct Row {
        const char* name;
        RecordKind kind;
        Phase waitingIn;
        bool byEscape;
    };
    const Row rows[] {
        {"Escape in the picker", RecordKind::area, Phase::selecting, true},
        {"Stop in the picker", RecordKind::area, Phase::selecting, false},
        {"Escape in the countdown", RecordKind::screen, Phase::countdown, true},
        {"Stop in the countdown", RecordKind::screen, Phase::countdown, false},
    };
    // Without the countdown option the two screen rows would have no countdown panel to wait for.
    RecordingOptions options = recorder().options();
    options.countdown = true;
    recorder().setOptions(options);
    // The panel may not have been made yet, so a null one counts as hidden.
    const auto countdownVisible = [] {
        const OverlayPanel* panel = RecordingCountdown::shared().panel();
        return panel && panel->isVisible();
    };
    // Stands for any other program's window. It shows whether redirection is on while a panel is
    // up and off again afterwards.
    const PaintedOnceWindow window(Qt::darkCyan, {100, 100, 300, 200});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const StartResult started = track(recorder().start(row.kind, std::nullopt));
        ASSERT_EQ(recorder().phase(), row.waitingIn);
        // The phase is set at once but the panel appears later, so the panel is polled for. Escape
        // before that would test something else.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return row.waitingIn == Phase::selecting ? !SelectionOverlay::shared().panels().empty()
                                                         : countdownVisible();
            },
            3000));
        EXPECT_TRUE(redirected(window.id()));
        QTest::qWait(200);
        // The key press travels through the X server and is handled later, so only the direct call
        // can be checked for going idle at once.
        if (row.byEscape) {
            panels_test::pressEscape();
        } else {
            recorder().stop();
            EXPECT_EQ(recorder().phase(), Phase::idle) << "at once";
        }
        EXPECT_FALSE(resultOf(started));
        EXPECT_EQ(recorder().phase(), Phase::idle);
        EXPECT_TRUE(SelectionOverlay::shared().panels().empty());
        EXPECT_FALSE(countdownVisible());
        EXPECT_FALSE(controlVisible());
        // Redirection is released with a delay, so this is polled. It also makes the next row
        // begin with the window not redirected.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !redirected(window.id()); }, 3000));
    }
    // Checked once after all the rows, as none of them may have saved a movie.
    EXPECT_TRUE(movies().empty());
}

TEST_F(RecorderTest, OptionsChangedAfterTheStartDoNotReachTheRecording)
{
    RecordingOptions options = recorder().options();
    // The countdown holds the start open long enough for the options to be changed in the middle
    // of it.
    options.countdown = true;
    recorder().setOptions(options);
    const StartResult started = track(recorder().start(RecordKind::screen, std::nullopt));
    ASSERT_EQ(recorder().phase(), Phase::countdown);
    // Raised from the 30 the start was made with. The recorder accepts the change, but this
    // recording must not follow it.
    options.fps = 60;
    recorder().setOptions(options);
    // The longer limit leaves room for the whole countdown.
    ASSERT_TRUE(resultOf(started, 10000));
    QTest::qWait(500);
    stopAndWaitForSave();
    ASSERT_EQ(movies().size(), 1u);
    const auto info = media::probe(movies().front());
    const auto* video = info.track(media::MediaType::video);
    ASSERT_TRUE(video);
    // Frames divided by seconds: 15 frames in 0.5 s give 30. At the later setting it would be
    // about 30 frames in 0.5 s, or 60, far outside the tolerance of 2.
    EXPECT_NEAR(double(video->frameCount) / video->duration, 30, 2);
}

TEST_F(RecorderTest, ARefusedCameraIsNamedAndTheRecordingGoesOnWithoutIt)
{
    // The test session has no video device; its microphone is a sine source.
    RecordingOptions options = recorder().options();
    options.camera = true;
    options.microphone = true;
    recorder().setOptions(options);
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::screen, std::nullopt))));
    // Only the camera is named, because the microphone works.
    EXPECT_EQ(noticeText(), "Recording without the camera. Settings › Permissions says how to allow it.");
    QTest::qWait(500);
    stopAndWaitForSave();
    ASSERT_EQ(movies().size(), 1u);
    // Losing the camera must not take the sound with it, so exactly one audio track is expected.
    EXPECT_EQ(media::probe(movies().front()).count(media::MediaType::audio), 1) << "the microphone";
}

TEST_F(RecorderTest, ARecordingWithTheCameraOnHoldsTheBubbleWhereItShows)
{
    // Puts a generated picture in place of a camera device. It has to be chosen before the start,
    // which is when the camera is taken into use.
    capture::setCameraInput(capture::CameraInput::testPicture);
    RecordingOptions options = recorder().options();
    options.camera = true;
    options.bubbleFrame = Rect(200, 150, 200, 200);
    recorder().setOptions(options);
    // A start that lacks something shows its own notice, so a marker that is still there means
    // nothing was reported.
    Notice::shared().show(QStringLiteral("marker"));
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::screen, std::nullopt))));
    EXPECT_EQ(noticeText(), "marker") << "nothing is missing";
    const OverlayPanel* bubble = CameraBubble::shared().panel();
    ASSERT_TRUE(bubble && bubble->isVisible());
    const Rect frame = bubble->frame();
    EXPECT_EQ(frame, Rect(200, 150, 200, 200));
    // The bubble can be visible before its first picture arrives, so the case waits for a frame
    // from the feed before it lets time pass.
    QSignalSpy pictures(&CameraBubble::shared().feed(), &capture::CameraFeed::frame);
    ASSERT_TRUE(pictures.wait(5000));
    QTest::qWait(800); // the bubble's picture in a good many frames
    stopAndWaitForSave();
    EXPECT_FALSE(bubble->isVisible()) << "the bubble goes with the recording";
    ASSERT_EQ(movies().size(), 1u);

    // Taken at nine tenths of the duration, well after the bubble's first picture.
    const std::optional<QImage> picture
        = media::frameAt(movies().front(), 0.9 * media::probe(movies().front()).duration);
    ASSERT_TRUE(picture);
    // The screen records at one pixel a point; the movie's rows run top down.
    const QRectF placed = Screens::toQt(frame);
    const QPoint centre = placed.center().toPoint();
    // A bubble 200 wide is sampled 50 pixels to each side of its centre, well inside either half
    // of the picture.
    const int quarter = static_cast<int>(placed.width() / 4);
    // Video encoding shifts colours a little, so each channel may differ by up to 39.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40
            && std::abs(qBlue(a) - qBlue(b)) < 40;
    };
    const QRgb left = picture->pixel(centre - QPoint(quarter, 0));
    const QRgb right = picture->pixel(centre + QPoint(quarter, 0));
    // The sides are swapped on purpose: the bubble shows the camera mirrored, so the picture's
    // right half appears on the left.
    EXPECT_TRUE(near(left, capture::TestPicture::kRight)) << std::hex << left;
    EXPECT_TRUE(near(right, capture::TestPicture::kLeft)) << std::hex << right;
    // A point 20 pixels beyond the top left corner must show neither colour, so the picture stays
    // within the bubble's frame.
    const QRgb outside = picture->pixel(placed.toRect().topLeft() - QPoint(20, 20));
    EXPECT_FALSE(near(outside, capture::TestPicture::kRight) || near(outside, capture::TestPicture::kLeft));
}

TEST_F(RecorderTest, AWindowRecordingNeverAsksForTheCamera)
{
    RecordingOptions options = recorder().options();
    options.camera = true;
    recorder().setOptions(options);
    panels_test::ForeignWindow window(300, 200, 300, 200);
    // A start that tried the camera and did not get it would replace this text with its own
    // notice.
    Notice::shared().show(QStringLiteral("marker"));
    ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::window, Selection::window(window.id())))));
    EXPECT_EQ(noticeText(), "marker");
    stopAndWaitForSave();
}

TEST_F(RecorderTest, CommandsOutsideTheirPhaseDoNothing)
{
    // With nothing running, all three commands must return without changing the phase.
    recorder().pause();
    recorder().resume();
    recorder().stop();
    EXPECT_EQ(recorder().phase(), Phase::idle);
    // A posed phase has no stream behind it.
    recorder().preview(Phase::recording, 12);
    // Pausing needs a running stream, so the posed phase stays as it is.
    recorder().pause();
    EXPECT_EQ(recorder().phase(), Phase::recording);
    recorder().preview(Phase::paused, 12);
    recorder().resume();
    EXPECT_EQ(recorder().phase(), Phase::paused);

    // Stop in a posed phase has nothing to save or report: it returns to idle at once.
    for (const Phase posed : {Phase::recording, Phase::paused}) {
        recorder().preview(posed, 12);
        recorder().stop();
        EXPECT_EQ(recorder().phase(), Phase::idle);
    }
    // A notice or a save could still arrive through the event loop, so a moment passes before
    // their absence is checked.
    QTest::qWait(100);
    EXPECT_EQ(noticeText(), "");
    EXPECT_FALSE(recorder().last().has_value());
    EXPECT_TRUE(movies().empty());
}

// Redirection costs the X server while the program only waits in the tray, so it is held from the
// first panel of a start to the end of its recording; a window that paints only once still shows
// its own pixels, not a panel's, where the countdown and the control were.
TEST_F(RecorderTest, WindowsAreRedirectedOnlyFromTheFirstPanelToTheEndAndNoPanelPixelsAreRecorded)
{
    // The window fills the screen, so any other colour at a sampled point belongs to something
    // drawn over it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const PaintedOnceWindow window(Qt::darkCyan, screen);
    EXPECT_FALSE(redirected(window.id())) << "not while idle";
    RecordingOptions options = recorder().options();
    options.countdown = true;
    recorder().setOptions(options);

    const StartResult started = track(recorder().start(RecordKind::screen, std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const OverlayPanel* panel = RecordingCountdown::shared().panel();
            return panel && panel->isVisible();
        },
        3000));
    EXPECT_TRUE(redirected(window.id())) << "while the countdown shows";
    // Off the centre, where the pointer may be.
    const QPoint underCountdown = RecordingCountdown::shared().panel()->geometry().center() - QPoint(30, 30);
    ASSERT_TRUE(resultOf(started));
    // The control must be fully shown before its place is taken, or the recording might not have
    // had it on screen.
    ASSERT_TRUE(QTest::qWaitFor(controlVisible, 3000));
    const QPoint underControl = RecordingControl::shared().panel()->geometry().center() - QPoint(30, 10);
    QTest::qWait(300);
    stopAndWaitForSave();
    // The release follows the save with some delay, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !redirected(window.id()); }, 3000)) << "after the save";

    ASSERT_EQ(movies().size(), 1u);
    // A time far beyond the end gives the last frame, which was recorded while the control was on
    // screen.
    const std::optional<QImage> frame = media::frameAt(movies().front(), 100.0); // the last one
    ASSERT_TRUE(frame);
    // Equal sizes mean that a screen position can be used as a pixel position without scaling.
    ASSERT_EQ(frame->size(), screen.size());
    // Where the countdown was, where the control was, and a corner away from both panels for
    // comparison.
    for (const QPoint at : {underCountdown, underControl, QPoint(20, 20)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        EXPECT_TRUE(near(frame->pixelColor(at), Qt::darkCyan)) << frame->pixelColor(at).name().toStdString();
    }
}

// Every notice says only what is true: no setting brings a sound server back.
TEST_F(RecorderTest, WithoutASoundServerThePictureIsRecordedAndANoticeSaysSo)
{
    // qgetenv gives an empty value both for an unset and for an empty variable, so whether it was
    // set is kept separately for the restore.
    const QByteArray before = qgetenv("PULSE_SERVER");
    const bool had = qEnvironmentVariableIsSet("PULSE_SERVER");
    // Names a socket that does not exist, so connecting to the sound server fails.
    qputenv("PULSE_SERVER", ("unix:" + m_folder.filePath(QStringLiteral("no-server"))).toUtf8());
    // Runs on every way out, including a failed ASSERT, so later cases get their sound server
    // back.
    const auto restore = qScopeGuard([&] {
        if (had)
            qputenv("PULSE_SERVER", before);
        else
            qunsetenv("PULSE_SERVER");
    });

    QStringList shown;
    // Context of the connection below. It is declared after the list and so destroyed before it,
    // which ends the connection while the list still exists.
    const QObject listening;
    QObject::connect(
        &Notice::shared(), &Notice::textChanged, &listening, [&] { shown << Notice::shared().text(); });
    // System sound alone, both together, and the microphone alone must all lead to the same single
    // notice.
    for (const auto& [systemAudio, microphone] : {std::pair(true, false), {true, true}, {false, true}}) {
        SCOPED_TRACE(testing::Message() << "system audio " << systemAudio << ", microphone " << microphone);
        // Resets the text, so that the same sentence in the next round counts as a change again.
        // The list is cleared afterwards to drop the marker itself.
        Notice::shared().show(QStringLiteral("marker"));
        shown.clear();
        recorder().updateOptions([&](RecordingOptions& options) {
            options.systemAudio = systemAudio;
            options.microphone = microphone;
        });
        // Taken in each round, because the movies of earlier rounds are still in the folder and
        // must be left out below.
        const std::vector<std::filesystem::path> before = movies();
        ASSERT_TRUE(resultOf(track(recorder().start(RecordKind::screen, std::nullopt))));
        // Comparing the whole list also catches a second notice, such as one for each missing
        // source.
        EXPECT_EQ(shown, QStringList {QStringLiteral("Recording without sound.")});
        QTest::qWait(500);
        stopAndWaitForSave();
        std::vector<std::filesystem::path> saved = movies();
        std::erase_if(saved, [&](const auto& movie) {
            return std::find(before.begin(), before.end(), movie) != before.end();
        });
        ASSERT_EQ(saved.size(), 1u);
        const auto info = media::probe(saved.front());
        EXPECT_TRUE(info.playable);
        // About half a second was recorded. The lower limit leaves room for a slow first frame.
        EXPECT_GT(info.duration, 0.3);
    }
}
