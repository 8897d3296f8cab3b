#include "app/editor/Player.h"
#include "app/editor/EditorModel.h"
#include "app/editor/PlayerItem.h"
#include "AwaitTask.h"
#include "fixtures/GifFixture.h"
#include "fixtures/MovieFixture.h"
#include "fixtures/ShownFrames.h"
#include "fixtures/Tone.h"
#include "kit/GIFPlan.h"
#include "platform/media/Composition.h"

#include <array>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A 2-s movie at 30 fps whose frames show their numbers, with one tone.
fs::path numberedMovie(const QTemporaryDir& dir)
{
    const fs::path movie = fs::path(dir.path().toStdString()) / "Numbered.mp4";
    fixtures::MovieSpec spec;
    spec.seconds = 2;
    spec.tones = {440};
    fixtures::writeMovie(movie, spec);
    return movie;
}

std::shared_ptr<EditorModel> ready(
    const fs::path& movie, std::shared_ptr<const EditorEngine> engine = EditorEngine::standard())
{
    std::shared_ptr<EditorModel> model = awaitTask(EditorModel::load(movie, std::move(engine)));
    // EXPECT, not ASSERT: a failing ASSERT returns without a value, which a function that returns
    // a model can't do.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->player().currentItem() != nullptr; }));
    return model;
}

// Runs `move` (a seek or a step) and waits until the picture of its seek shows; its frame number.
std::optional<int> shownAfter(EditorModel& model, const std::function<void()>& move)
{
    QSignalSpy shown(&model.player(), &Player::seekShown);
    move();
    // The player is sent the playhead as a media time of 1/600 s.
    const double target = media::secondsOfTicks(media::ticks(model.time()));
    const bool arrived = QTest::qWaitFor([&] {
        for (const QList<QVariant>& call : shown) {
            if (call.at(0).toDouble() == target)
                return true;
        }
        return false;
    });
    if (!arrived)
        return std::nullopt;
    QCoreApplication::processEvents(); // the picture's own queued call
    return fixtures::readFrameNumber(model.player().picture());
}

std::optional<int> shownAt(EditorModel& model, double t)
{
    return shownAfter(model, [&] { model.seek(t); });
}

// Waits until the player plays the model's current edit.
bool installed(EditorModel& model)
{
    return QTest::qWaitFor([&] {
        const std::shared_ptr<const PlayerItem>& item = model.player().currentItem();
        return item && std::abs(item->duration() - model.edit().outputDuration()) < 1e-3;
    });
}

class PlayerTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    // Written into m_dir, so it has to be declared after it.
    fs::path m_movie = numberedMovie(m_dir);
};

} // namespace

TEST_F(PlayerTest, SeeksShowTheExactFrame)
{
    const std::shared_ptr<EditorModel> model = ready(m_movie);
    struct Case {
        double time;
        int frame;
    };
    // The frame is the time multiplied by 30, rounded down: 0.999 gives 29.97, so 29, and 1.51
    // gives 45.3, so 45. 7/30 and 0.1 lie right where a frame begins, where a slight rounding
    // error could show the one before. 99 lies past the end and gives the last frame, 59.
    for (const Case& c : {Case {0, 0}, Case {7.0 / 30, 7}, Case {0.999, 29}, Case {1.5 + 0.01, 45},
             Case {0.1, 3}, Case {99, 59}}) {
        EXPECT_EQ(shownAt(*model, c.time), c.frame) << c.time;
    }

    // Cut away the first half second: output 0 is source frame 15.
    model->seek(0.5);
    model->split();
    // Selects the clip before the cut, so that this one is deleted and not the one after it.
    model->setSelection(model->edit().clips()[0].id);
    model->deleteClip();
    // The seeks below need the rebuilt item, 2 − 0.5 = 1.5 s long; the old one would still show
    // frame 0.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::abs(model->player().currentItem()->duration() - 1.5) < 0.01; }));
    EXPECT_EQ(shownAt(*model, 0), 15);
    EXPECT_EQ(shownAt(*model, 10.0 / 30), 25);
}

// Stepping frame by frame through an edit with two cuts shows what its exports hold: the last
// frame before each cut, then the first frame kept after it, copied at speed 1 and encoded at
// speed 2 (where every other frame is left out, counted from each clip's first frame).
TEST_F(PlayerTest, EveryStepShowsTheFrameTheExportsHave)
{
    // Kept: 0–0.5 s, 0.8–1.3 s, 1.6–1.9 s. At 2× the first clip's 15 frames last 7.5 frames of
    // output: the second clip still starts on its own first frame.
    const auto frames = [](std::initializer_list<std::array<int, 3>> runs) {
        std::vector<int> numbers;
        for (const auto [first, last, step] : runs)
            for (int k = first; k <= last; k += step)
                numbers.push_back(k);
        return numbers;
    };
    // Ours, and the same re-encoded by the ffmpeg command with frames stored out of order.
    const fs::path reordered = fs::path(m_dir.path().toStdString()) / "Reordered.mp4";
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                  {"-v", "error", "-i", QString::fromStdString(m_movie.string()), "-c:v", "libx264", "-bf",
                      "3", "-g", "12", "-c:a", "copy", QString::fromStdString(reordered.string())}),
        0);
    for (const auto& [movie, speed] :
        {std::pair {m_movie, 1}, {m_movie, 2}, {reordered, 1}, {reordered, 2}}) {
        SCOPED_TRACE(movie.filename().string() + " at " + std::to_string(speed));
        const std::vector<int> expected = speed == 1 ? frames({{0, 14, 1}, {24, 38, 1}, {48, 56, 1}})
                                                     : frames({{0, 14, 2}, {24, 36, 2}, {48, 56, 2}});
        const std::shared_ptr<EditorModel> model = ready(movie);
        model->change([&](EditDecision& e) {
            for (const double at : {0.5, 0.8, 1.3, 1.6, 1.9})
                e.split(at);
            e.deleteClip(e.clips()[5].id);
            e.deleteClip(e.clips()[3].id);
            e.deleteClip(e.clips()[1].id);
            e.setSpeed(speed);
        });
        ASSERT_TRUE(installed(*model));

        std::vector<int> stepped {shownAt(*model, 0).value_or(-1)};
        while (stepped.size() < expected.size())
            stepped.push_back(shownAfter(*model, [&] { model->step(1); }).value_or(-1));
        EXPECT_EQ(stepped, expected) << "the player's steps";
        EXPECT_EQ(shownAfter(*model, [&] { model->step(1); }), expected.back()) << "past the end";

        const std::optional<fs::path> movie = awaitTask(model->exportFile(false));
        ASSERT_TRUE(movie);
        EXPECT_EQ(fixtures::shownNumbers(*movie), expected) << "the movie";

        model->setFormat(EditorModel::ExportFormat::gif);
        const std::optional<fs::path> gif = awaitTask(model->exportFile(false));
        ASSERT_TRUE(gif);
        std::vector<int> everyThird; // the steps at the GIF's frame times
        for (const double t : GIFPlan::times(model->edit().outputDuration(), 10, 30))
            everyThird.push_back(stepped.at(static_cast<size_t>(std::lround(t * 30))));
        std::vector<int> inGif;
        for (const QImage& picture : fixtures::readGif(*gif).pictures)
            inGif.push_back(fixtures::readFrameNumber(picture).value_or(-1));
        EXPECT_EQ(inGif, everyThird) << "the GIF, 10 frames a second";
    }
}

TEST_F(PlayerTest, ScrubbingShowsTheLatestTarget)
{
    const std::shared_ptr<EditorModel> model = ready(m_movie);
    // Twenty seeks without a return to the event loop, so they pile up faster than their pictures
    // can be delivered.
    for (int frame = 0; frame < 60; frame += 3)
        model->seek(frame / 30.0);
    // 40 is not a multiple of 3, so a picture left from one of the seeks above can't pass for this
    // one.
    EXPECT_EQ(shownAt(*model, 40 / 30.0), 40);
}

TEST_F(PlayerTest, PlaysToTheEndAndPauses)
{
    const std::shared_ptr<EditorModel> model = ready(m_movie);
    // Leaves half a second to play.
    model->seek(1.5);
    QSignalSpy times(model.get(), &EditorModel::timeChanged);
    model->togglePlay();
    EXPECT_TRUE(model->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isPlaying(); }, 10000));
    EXPECT_GT(times.count(), 3) << "the playhead follows the player";
    // The player's item runs in ticks of 1/600 s.
    EXPECT_NEAR(model->time(), model->edit().outputDuration(), 1.0 / 600)
        << "the last report is the end itself";
    EXPECT_EQ(model->player().rate(), 0);
    EXPECT_EQ(fixtures::readFrameNumber(model->player().picture()), 59);

    model->togglePlay(); // at the end: from the start again
    EXPECT_EQ(model->time(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->time() > 0.2; }));
    model->close();
    const double closedAt = model->time();
    // If the model still followed a running player, its time would move by about 0.1 s here.
    QTest::qWait(100);
    EXPECT_EQ(model->time(), closedAt) << "a closed model no longer follows the player";
    EXPECT_EQ(model->player().rate(), 0);
}

TEST_F(PlayerTest, OnlyTheLatestRebuildIsInstalled)
{
    // The build of speed 2 is slowed down, so it ends after the build of the change that follows.
    std::atomic<bool> slowDone = false;
    auto engine = std::make_shared<EditorEngine>(*EditorEngine::standard());
    // Captures the original build before it is replaced, so the wrapper calls that one and not
    // itself.
    engine->build = [&slowDone, build = engine->build](const fs::path& source, const EditDecision& edit) {
        if (edit.speed() != 2)
            return build(source, edit);
        std::this_thread::sleep_for(300ms);
        auto item = build(source, edit);
        // Set only after the build is complete, so the wait below doesn't end while the slow item
        // is still being made.
        slowDone = true;
        return item;
    };
    const std::shared_ptr<EditorModel> model = ready(m_movie, engine);
    model->change([](EditDecision& e) { e.setSpeed(2); });
    model->change([](EditDecision& e) { e.setSpeed(4); });
    // 2 s at speed 4 is 0.5 s. The stale build at speed 2 would give 1 s, so the length tells
    // which one is installed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::abs(model->player().currentItem()->duration() - 0.5) < 0.01; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowDone.load(); }));
    QTest::qWait(50); // the stale build's result reaches the GUI thread
    EXPECT_NEAR(model->player().currentItem()->duration(), 0.5, 0.01);
}

TEST_F(PlayerTest, ARebuildKeepsThePlayheadInsideTheEdit)
{
    const std::shared_ptr<EditorModel> model = ready(m_movie);
    model->seek(1.8);
    model->change([](EditDecision& e) { e.setSpeed(2); }); // 1 s long now
    // The playhead at 1.8 s lies beyond the new end and has to move back to exactly that end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->time() == model->edit().outputDuration(); }));
    EXPECT_NEAR(model->time(), 1, 0.01);
    // The end of the faster edit is still the end of the source, hence its last frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixtures::readFrameNumber(model->player().picture()) == 59; }));
}

TEST_F(PlayerTest, AChangeWhilePlayingPlaysOnFromThePlayhead)
{
    const std::shared_ptr<EditorModel> model = ready(m_movie);
    model->togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->time() > 0.3; }));
    // Holding the old item keeps its address from being used again, so a different pointer really
    // means a new item.
    const std::shared_ptr<const PlayerItem> before = model->player().currentItem();
    // Half speed makes the edit 4 s long, which leaves plenty to play after the switch.
    model->change([](EditDecision& e) { e.setSpeed(0.5); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->player().currentItem() != before; }));
    const double installedAt = model->time();
    EXPECT_GT(installedAt, 0.3) << "not from the start";
    EXPECT_TRUE(model->isPlaying());
    // The playing flag alone doesn't prove motion; the playhead has to advance too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->time() > installedAt + 0.2; }));
    model->togglePlay();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_EQ(model->player().rate(), 0);
}

// What the player plays reaches the session's sound device, at its own pitch also when sped up.
TEST(PlayerSound, TheToneIsHeardAtItsPitch)
{
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "Tone.mp4";
    fixtures::MovieSpec spec;
    // At double speed this still gives 2 s of sound, more than the 0.7 s recorded below.
    spec.seconds = 4;
    spec.size = {64, 48};
    spec.tones = {440};
    fixtures::writeMovie(movie, spec);
    for (const double speed : {1.0, 2.0}) {
        SCOPED_TRACE(speed);
        const std::shared_ptr<EditorModel> model = ready(movie);
        ASSERT_TRUE(model->player().hasSound());
        model->change([&](EditDecision& e) { e.setSpeed(speed); });
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::abs(model->player().currentItem()->duration() - model->edit().outputDuration())
                < 0.01;
        }));

        QProcess recorder;
        // Records the monitor of the default output, that is, what the device is playing, as mono
        // 32-bit floats at 48000 Hz. The sizes and tone checks below rely on this format.
        recorder.start(QStringLiteral("parec"),
            {"-d", "@DEFAULT_MONITOR@", "--latency-msec=20", "--format=float32le", "--rate=48000",
                "--channels=1", "--raw"});
        ASSERT_TRUE(recorder.waitForStarted());
        // Listening first: the recorder takes a while to deliver its first sound.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.readAllStandardOutput().size() > 0; }, 10000));
        // The wait above has thrown away what was recorded so far, so the buffer starts close to
        // the moment playback does.
        model->togglePlay();
        QByteArray heard;
        // 0.2 s: 48000 / 5 = 9600 samples, or 38400 bytes. Dividing first keeps the offset on a
        // whole sample.
        constexpr int kSkip = 48000 / 5 * sizeof(float); // the device starting up
        // 0.5 s: 24000 samples, or 96000 bytes.
        constexpr int kKeep = 48000 / 2 * sizeof(float);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Each read returns only what has arrived since the last one, so the pieces are
                // joined until there are 134400 bytes.
                heard += recorder.readAllStandardOutput();
                return heard.size() >= kSkip + kKeep;
            },
            10000));
        model->togglePlay();
        recorder.kill();
        recorder.waitForFinished();
        ASSERT_GE(heard.size(), kSkip + kKeep);
        std::vector<float> samples(kKeep / sizeof(float));
        // Copies the bytes after the skipped start into real floats, as the tone check takes
        // samples.
        std::memcpy(samples.data(), heard.constData() + kSkip, kKeep);
        EXPECT_GT(fixtures::toneLevel(samples, 48000, 440), 0.5);
        // 880 Hz is where a 440 Hz tone would land if doubling the speed also doubled the pitch.
        EXPECT_LT(fixtures::toneLevel(samples, 48000, 880), 0.05);
    }
}
