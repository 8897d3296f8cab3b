/*
 * Records a real screen and real sound through CaptureStream, then reads the movies back to check
 * their size, length, pictures and tracks. The usual course is to configure a stream, attach an
 * output, await startCapture(), let time pass with the event loop running, and end the part
 * through finish(), which hands back the output's report. Other tests disturb that course: a
 * window closes, the sound server or microphone goes away, the disk fills, the display mode
 * changes or the recording process is killed. The fixture supplies the temporary folder and the
 * redirection hold they share.
 */
#include "CaptureTestSupport.h"

#include "fixtures/Tone.h"
#include "kit/OutputSize.h"
#include "platform/capture/CaptureError.h"
#include "platform/capture/CaptureStream.h"
#include "platform/capture/RecordingOutput.h"
#include "platform/capture/Redirection.h"
#include "platform/media/AudioReader.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MovieInfo.h"
#include "platform/media/MovieJoin.h"
#include "support/ScopedEnv.h"
#include "support/SoundServer.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/mount.h>

using namespace capture;
namespace fs = std::filesystem;

namespace {

// Waits for a future while the GUI thread goes on serving events, then rethrows its failure.
template <class T> void await(QFuture<T> future)
{
    // Polls in slices of 5 ms, because blocking in waitForFinished() would keep signals queued for
    // this thread from being delivered.
    while (!future.isFinished())
        QTest::qWait(5);
    future.waitForFinished();
}

// The movie size for the whole primary screen, worked out by OutputSize from the screen's
// geometry, its scale and the codec.
QSize displayPixels(Codec codec = Codec::h264)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen->devicePixelRatio();
    const PixelSize size = OutputSize::pixels(
        {screen->geometry().width() / scale, screen->geometry().height() / scale}, scale, codec);
    return QSize(int(size.width), int(size.height));
}

// Shared ground for the tests. The folder is removed with the fixture, after the streams and
// outputs, which are locals of the test bodies.
class CaptureStreamTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test records into an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // An empty name gives the folder itself, which is how the join tests name their destination.
    fs::path part(const std::string& name) const { return fs::path(m_folder.path().toStdString()) / name; }

    // Makes an output for `path` and waits for its report once `end` has run.
    std::unique_ptr<RecordingOutput> output(const fs::path& path)
    {
        return std::make_unique<RecordingOutput>(path, Codec::h264);
    }

    // Runs `end`, which must bring the part to its close, and returns the error text of the
    // output's report: empty when the part was finished well, "no report" after 10 s without one.
    static QString finish(RecordingOutput& output, const std::function<void()>& end)
    {
        // Connected before end() runs, since the report may arrive while `end` is still serving
        // events.
        QSignalSpy finished(&output, &RecordingOutput::finished);
        end();
        // wait() looks for a further signal, so it is skipped if the report is already there;
        // otherwise it would sit out the full 10 s and fail.
        if (finished.isEmpty() && !finished.wait(10000))
            return QStringLiteral("no report");
        // One report per output, carrying its own id as the first argument and the error text as
        // the second.
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.at(0).at(0).toULongLong(), output.id());
        return finished.at(0).at(1).toString();
    }

    RedirectionHold m_redirection; // as the recorder holds it while it records
    QTemporaryDir m_folder;
};

} // namespace

// The tone played into the output has 1000 Hz and the microphone's source 440 Hz, so swapped or
// mixed-up tracks would be noticed. Track 0 is the system sound and track 1 the microphone.
TEST_F(CaptureStreamTest, ADisplayRecordingHasTheDisplaysSizeItsLengthAndItsSound)
{
    StreamConfiguration config = plainConfig(displayPixels());
    config.capturesAudio = true;
    config.captureMicrophone = true;
    CaptureStream stream(primaryDisplayFilter(), config);
    auto out = output(part("display.mp4"));
    stream.addRecordingOutput(*out);
    {
        // The tone outlives the capture: it starts before the stream does and ends after the part
        // is finished.
        TonePlayer tone(1000);
        await(stream.startCapture());
        QTest::qWait(3000);
        EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());
    }

    const auto info = media::probe(out->path());
    EXPECT_TRUE(info.playable);
    // Fixes the screen these tests expect, 1440 by 900, independently of what displayPixels()
    // computed.
    EXPECT_EQ(info.videoSize(), QSize(1440, 900));
    EXPECT_NEAR(info.duration, 3.0, 0.2);
    const auto* video = info.track(media::MediaType::video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecTag, "avc1");
    // A still screen still gives a frame for every slot.
    EXPECT_NEAR(double(video->frameCount), video->duration * config.fps, 1.0);
    ASSERT_EQ(info.count(media::MediaType::audio), 2);
    // Samples divided by 48000 are compared with the movie's length, so a track that starts late
    // or ends early fails even if it sounds right.
    const auto system = media::readAudio(out->path(), 0);
    const auto microphone = media::readAudio(out->path(), 1);
    EXPECT_NEAR(double(system.size()) / 48000, info.duration, 0.05);
    // The sound server sends a new source's first samples a second or so after it opens, and the
    // delay it reports takes a while longer to settle.
    const auto near = [](const std::vector<float>& track, double before) {
        // Cuts 0.2 s (9600 samples) beginning `before` seconds ahead of the track's end. The track
        // must be at least that long, or the unsigned subtraction wraps; about 3 s are recorded
        // here.
        return std::span(track).subspan(track.size() - size_t(before * 48000), 48000 / 5);
    };
    EXPECT_GT(fixtures::toneLevel(near(system, 1.0), 48000, 1000), 0.5) << "the tone played into the output";
    // Taken closer to the end than the system sound, from 0.3 s to 0.1 s before it, to give the
    // source's reported delay the longest time to settle.
    EXPECT_GT(fixtures::toneLevel(near(microphone, 0.3), 48000, 440), 0.5)
        << "the sine source that stands in for the microphone";
    EXPECT_EQ(stream.statistics().dropped, 0);
}

// Shows that sourceRect both crops and shifts the picture, and that a window marked as left out
// does not hide what lies beneath it.
TEST_F(CaptureStreamTest, AnAreaRecordingShowsTheAreaOnlyAndNoPanel)
{
    auto window = showSolid(QColor(200, 30, 30), {300, 300, 300, 200}, WindowKind::overlay, true);
    // The final false leaves this panel out of recordings; the true above keeps the red window in.
    auto panel = showSolid(Qt::magenta, {400, 350, 100, 100}, WindowKind::overlay, false);
    StreamConfiguration config = plainConfig({400, 300});
    // The area starts at (250, 250), so the window at (300, 300) covers x 50 to 349 and y 50 to
    // 249 of the movie.
    config.sourceRect = QRect(250, 250, 400, 300);
    CaptureStream stream(primaryDisplayFilter(), config);
    auto out = output(part("area.mp4"));
    stream.addRecordingOutput(*out);
    await(stream.startCapture());
    QTest::qWait(600);
    EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());

    EXPECT_EQ(media::probe(out->path()).videoSize(), QSize(400, 300));
    const auto picture = media::frameAt(out->path(), 0.3);
    ASSERT_TRUE(picture);
    // Point (200, 150) of the movie is (450, 400) on the screen, inside the panel's square.
    // Magenta here would mean that the panel was recorded.
    EXPECT_TRUE(near(picture->pixelColor(200, 150), QColor(200, 30, 30))) << "the window, under the panel";
    EXPECT_TRUE(near(picture->pixelColor(60, 60), QColor(200, 30, 30)));
    // This point and the next lie 10 pixels or so beyond opposite corners of the window, so a
    // picture that was shifted or scaled would fail one of them.
    EXPECT_FALSE(near(picture->pixelColor(40, 40), QColor(200, 30, 30))) << "outside the window";
    EXPECT_FALSE(near(picture->pixelColor(360, 260), QColor(200, 30, 30)));
}

TEST_F(CaptureStreamTest, AWindowRecordingIsItsFrameWithTheTitleBar)
{
    // A managed window, so that the window manager gives it a title bar; the frame is then larger
    // than the 481 by 321 asked for.
    auto window = showSolid(QColor(30, 30, 200), {300, 200, 481, 321}, WindowKind::managed);
    const auto filter = CaptureFilter::forWindow(ShareableContent::query(), quint32(window->winId())).value();
    const QRect frame = window->frameGeometry();
    const PixelSize pixels
        = OutputSize::pixels({double(frame.width()), double(frame.height())}, 1, Codec::h264);
    CaptureStream stream(filter, plainConfig(QSize(int(pixels.width), int(pixels.height))));
    auto out = output(part("window.mp4"));
    stream.addRecordingOutput(*out);
    await(stream.startCapture());
    QTest::qWait(600);
    EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());

    // Clearing the lowest bit rounds an odd side down to an even one: 481 becomes 480, 480 stays.
    EXPECT_EQ(media::probe(out->path()).videoSize(), QSize(frame.width() & ~1, frame.height() & ~1));
    const auto picture = media::frameAt(out->path(), 0.3);
    ASSERT_TRUE(picture);
    // Where the client area begins inside the frame. The movie's origin is the frame's corner, so
    // client.y() is also the height of the title bar.
    const QPoint client = window->geometry().topLeft() - frame.topLeft();
    EXPECT_TRUE(near(picture->pixelColor(client + QPoint(240, 160)), QColor(30, 30, 200)));
    // Half way down the title bar, where the window's own blue must not appear. If only the client
    // area had been recorded, this point would be blue.
    EXPECT_FALSE(near(picture->pixelColor(frame.width() / 2, client.y() / 2), QColor(30, 30, 200)))
        << "the title bar";
}

// Pausing is done by detaching one output and attaching another while the same stream keeps
// running.
TEST_F(CaptureStreamTest, PartsMadeByDetachingAndAttachingJoinToTheirSum)
{
    StreamConfiguration config = plainConfig({640, 400});
    config.sourceRect = QRect(0, 0, 640, 400);
    config.capturesAudio = true;
    CaptureStream stream(primaryDisplayFilter(), config);
    auto first = output(part("first.mp4"));
    auto second = output(part("second.mp4"));
    stream.addRecordingOutput(*first);
    await(stream.startCapture());
    QTest::qWait(1000);
    // Detaching alone has to finish the part and bring its report; the stream is not stopped here.
    EXPECT_EQ(finish(*first, [&] { stream.removeRecordingOutput(*first); }), QString());
    QTest::qWait(300); // paused
    stream.addRecordingOutput(*second);
    QTest::qWait(1000);
    EXPECT_EQ(finish(*second, [&] { await(stream.stopCapture()); }), QString());

    const double a = media::probe(first->path()).duration;
    const double b = media::probe(second->path()).duration;
    EXPECT_NEAR(a, 1.0, 0.15);
    // The second part must count from its own attachment. With the 0.3 s pause included it would
    // last about 1.3 s and miss this range.
    EXPECT_NEAR(b, 1.0, 0.15);
    const fs::path joined = media::join({first->path(), second->path()}, {part(""), "joined", "mp4"});
    const auto info = media::probe(joined);
    EXPECT_TRUE(info.playable);
    EXPECT_NEAR(info.duration, a + b, 0.05);
    // The sound of both parts ends up in one continuous track, not in one track per part.
    EXPECT_EQ(info.count(media::MediaType::audio), 1);
}

// The stream ends by itself here, yet its owner still has to call stopCapture() to get the part's
// report.
TEST_F(CaptureStreamTest, AWindowThatClosesStopsTheStreamAndItsPartStillOpens)
{
    auto window = showSolid(Qt::blue, {300, 200, 300, 200}, WindowKind::managed);
    const auto filter = CaptureFilter::forWindow(ShareableContent::query(), quint32(window->winId())).value();
    CaptureStream stream(filter,
        plainConfig(QSize(window->frameGeometry().width() & ~1, window->frameGeometry().height() & ~1)));
    // Listening begins before the capture starts, so that an early stop cannot go unseen.
    QSignalSpy stopped(&stream, &CaptureStream::stopped);
    auto out = output(part("closed.mp4"));
    stream.addRecordingOutput(*out);
    await(stream.startCapture());
    QTest::qWait(500);
    // Destroys the window, which closes it on the X server too.
    window.reset();
    ASSERT_TRUE(stopped.wait(3000));
    EXPECT_EQ(stopped.at(0).at(0).toULongLong(), stream.id());
    EXPECT_EQ(stopped.at(0).at(1).toString(), QStringLiteral("The window closed."));
    // A closed window is a normal end for the part, so its report carries no error, unlike that of
    // a full disk. finish() starts listening only now, so the report must not have been delivered
    // before stopCapture().
    EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());
    EXPECT_TRUE(media::probe(out->path()).playable);
}

TEST_F(CaptureStreamTest, AMicrophoneIdThatNamesNoMicrophoneRecordsTheDefaultOne)
{
    // One name that does not exist and two that stand for monitors, which carry what is being
    // played. None of them may be recorded as a microphone.
    for (const char* id : {"no-such-source", "quillcast_null.monitor", "@DEFAULT_MONITOR@"}) {
        SCOPED_TRACE(id);
        StreamConfiguration config = plainConfig({320, 200});
        config.sourceRect = QRect(0, 0, 320, 200);
        config.captureMicrophone = true;
        config.microphoneId = QString::fromUtf8(id);
        CaptureStream stream(primaryDisplayFilter(), config);
        // Hashing the id gives each pass a file name of its own without characters such as @; an
        // output refuses a path that already exists.
        auto out = output(part(std::string("mic-") + std::to_string(std::hash<std::string>()(id)) + ".mp4"));
        stream.addRecordingOutput(*out);
        // Played so that a monitor taken for the microphone would give itself away by 1000 Hz in
        // the track.
        TonePlayer tone(1000);
        await(stream.startCapture());
        QTest::qWait(800);
        EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());
        const auto samples = media::readAudio(out->path(), 0);
        // The middle half of the track, from one quarter to three quarters, away from the
        // unsettled start and the end.
        const std::span middle = std::span(samples).subspan(samples.size() / 4, samples.size() / 2);
        EXPECT_GT(fixtures::toneLevel(middle, 48000, 440), 0.5);
        EXPECT_LT(fixtures::toneLevel(middle, 48000, 1000), 0.1) << "not the output's sound";
    }
}

// Walks one stream through its states without ever starting it: attach, attach twice, detach an
// unknown output, stop, attach again.
TEST_F(CaptureStreamTest, OutputsAreAttachedOnceAndOnlyToAStreamThatRuns)
{
    CaptureStream stream(primaryDisplayFilter(), plainConfig({320, 200}));
    auto out = output(part("once.mp4"));
    stream.addRecordingOutput(*out);
    EXPECT_THROW(stream.addRecordingOutput(*out), CaptureError);
    auto stranger = output(part("stranger.mp4"));
    EXPECT_THROW(stream.removeRecordingOutput(*stranger), CaptureError);
    // A different output object with the same path. Attaching `out` has already created the file,
    // so this checks the path and not the object.
    auto existing = output(out->path()); // the file is there already: never replaced
    EXPECT_THROW(stream.addRecordingOutput(*existing), CaptureError);
    // Stopping a stream that never started still reports on its output, with an error because no
    // frame came.
    EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QStringLiteral("Nothing was recorded."));
    EXPECT_FALSE(fs::exists(out->path())) << "a part without frames is not left behind";
    EXPECT_THROW(stream.addRecordingOutput(*stranger), CaptureError) << "the stream has stopped";
}

// Suspends the default output while it exists: its monitor then sends no samples at all.
class IdleOutput {
public:
    // execute() returns after pactl has ended, so the sink is already suspended when the
    // constructor is done.
    IdleOutput() { QProcess::execute(QStringLiteral("pactl"), {"suspend-sink", "@DEFAULT_SINK@", "1"}); }
    ~IdleOutput() { QProcess::execute(QStringLiteral("pactl"), {"suspend-sink", "@DEFAULT_SINK@", "0"}); }
    // A copy would resume the sink when it was destroyed, while the first object still counts on
    // the silence.
    IdleOutput(const IdleOutput&) = delete;
    IdleOutput& operator=(const IdleOutput&) = delete;
};

TEST_F(CaptureStreamTest, APartOfAProcessKilledWhileRecordingLosesLittle)
{
    // Killed just before a key frame would have come, where a part cut only at key frames loses
    // most; a muted output sends no sound, which must not hold the picture back.
    for (const bool idle : {false, true}) {
        SCOPED_TRACE(idle ? "idle output" : "sound playing");
        // Lives for one pass of the loop, so the sink is resumed whichever way the pass ends.
        std::optional<IdleOutput> muted;
        if (idle)
            muted.emplace();
        const fs::path path = part(idle ? "killed-idle.mp4" : "killed.mp4");
        QProcess helper;
        helper.start(QStringLiteral(CAPTURE_CRASH_HELPER), {QString::fromStdString(path.string())});
        // The helper prints its line once startCapture() has finished. Killing it any earlier
        // would test a part that had not begun.
        ASSERT_TRUE(helper.waitForReadyRead(15000)) << helper.readAllStandardError().toStdString();
        QElapsedTimer recording;
        // Starts when the line arrives, a little after the recording itself, so `elapsed` rather
        // understates what the part could hold.
        recording.start();
        ASSERT_EQ(helper.readLine().trimmed(), "recording");
        QTest::qWait(1900);
        // SIGKILL on Unix: the helper gets no chance to finish the file, so the part has to be
        // readable from what was already written.
        helper.kill();
        const double elapsed = recording.elapsed() / 1000.0;
        helper.waitForFinished();

        const auto info = media::probe(path);
        EXPECT_TRUE(info.playable);
        // Killed after 1.9 s, the part must still hold at least about 1.15 s.
        EXPECT_GE(info.duration, elapsed - 0.75) << "everything up to the last tenth of a second or so";
        EXPECT_EQ(info.videoSize(), QSize(640, 400));
        // Compares the full set of permission bits, so that the part is readable and writable by
        // its owner and by nobody else (mode 0600).
        EXPECT_EQ(
            fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// The microphone's first samples may come before the first picture, all stamped a second or two
// before it: its track still has a packet at once, so the part is readable from its first fragment.
TEST_F(CaptureStreamTest, APartWithTheMicrophoneKilledInItsFirstSecondsLosesLittle)
{
    // Three moments around the time when the microphone's first samples are due, so that the part
    // is cut before, near or after their arrival.
    for (const int killedAfter : {1000, 1300, 1500}) {
        SCOPED_TRACE(testing::Message() << "killed after " << killedAfter << " ms");
        const fs::path path = part("killed-" + std::to_string(killedAfter) + ".mp4");
        QProcess helper;
        helper.start(
            QStringLiteral(CAPTURE_CRASH_HELPER), {QString::fromStdString(path.string()), "--microphone"});
        ASSERT_TRUE(helper.waitForReadyRead(15000)) << helper.readAllStandardError().toStdString();
        QElapsedTimer recording;
        recording.start();
        ASSERT_EQ(helper.readLine().trimmed(), "recording");
        QTest::qWait(killedAfter);
        helper.kill();
        const double elapsed = recording.elapsed() / 1000.0;
        helper.waitForFinished();

        // Told apart from the checks below, so that a part with nothing written yet is not
        // mistaken for a damaged one.
        ASSERT_GT(fs::file_size(path), 0u);
        const auto info = media::probe(path);
        EXPECT_TRUE(info.playable);
        // Both tracks have to be declared in the part, even when the microphone has hardly been
        // heard.
        EXPECT_EQ(info.count(media::MediaType::audio), 2);
        // For the shortest run, 1 s, this asks for at least about 0.25 s of movie.
        EXPECT_GE(info.duration, elapsed - 0.75);
    }
}

namespace {

// Points PulseAudio clients made while it exists at a server that is not there.
class UnreachableSoundServer {
public:
    // The initialisers save the old value before the body overwrites it. `m_had` is kept apart
    // because an unset variable and an empty one both read as an empty array.
    explicit UnreachableSoundServer(const QString& socket)
        : m_before(qgetenv("PULSE_SERVER"))
        , m_had(qEnvironmentVariableIsSet("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    }
    ~UnreachableSoundServer()
    {
        // A variable that was not set is removed again; putting back an empty value would leave it
        // set.
        if (m_had)
            qputenv("PULSE_SERVER", m_before);
        else
            qunsetenv("PULSE_SERVER");
    }
    UnreachableSoundServer(const UnreachableSoundServer&) = delete;
    UnreachableSoundServer& operator=(const UnreachableSoundServer&) = delete;

private:
    const QByteArray m_before;
    const bool m_had;
};

// A tmpfs of `size` bytes mounted on `folder` while it exists; needs root.
class SmallDisk {
public:
    // The size is handed to tmpfs as a mount option in bytes. A failed mount, as without root,
    // does not throw but leaves mounted() false, and the tests then skip.
    SmallDisk(const fs::path& folder, int size)
        : m_folder(folder)
    {
        fs::create_directories(folder);
        m_mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) == 0;
    }
    // Detaching works even while a file on the disk is still open. It has to happen before the
    // fixture removes its folder, which holds as the disk is a local of the test.
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    // With two owners, the first one destroyed would unmount the disk under the other.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }

private:
    const fs::path m_folder;
    bool m_mounted = false;
};

} // namespace

TEST_F(CaptureStreamTest, WithoutASoundServerThePictureIsRecordedWithSilentTracks)
{
    StreamConfiguration config = plainConfig({320, 200});
    config.capturesAudio = true;
    config.captureMicrophone = true;
    CaptureStream stream(primaryDisplayFilter(), config);
    auto out = output(part("unheard.mp4"));
    stream.addRecordingOutput(*out);
    {
        // Needed just while the stream connects to the sound server, so the old address is
        // restored as soon as the start is done.
        const UnreachableSoundServer server(m_folder.filePath(QStringLiteral("no-server")));
        await(stream.startCapture());
    }
    // The start succeeds all the same: the lack of sound is told through soundProblem() and not by
    // a failed future.
    EXPECT_TRUE(stream.soundProblem().contains(QStringLiteral("Connection refused")))
        << stream.soundProblem().toStdString();
    QTest::qWait(1000);
    EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());

    const auto info = media::probe(out->path());
    EXPECT_TRUE(info.playable);
    EXPECT_NEAR(info.duration, 1.0, 0.2);
    ASSERT_EQ(info.count(media::MediaType::audio), 2) << "the tracks every part of the recording has";
    const auto system = media::readAudio(out->path(), 0);
    // Silence has to be written for the full length, or a later join would meet tracks of unequal
    // length.
    EXPECT_NEAR(double(system.size()) / 48000, info.duration, 0.05);
    // Exact zeros are expected after decoding, not just a low level.
    EXPECT_TRUE(std::all_of(system.begin(), system.end(), [](float v) { return v == 0.0f; }));
}

// A sound server that stops (a crash, a device change) takes the sound, not the recording.
TEST_F(CaptureStreamTest, ASoundServerThatStopsLeavesTheRecordingRunningWithSilenceInItsTracks)
{
    // A private server, so that killing it leaves the one used by the other tests alone. Its 880
    // Hz source serves as the microphone.
    SoundServer server({"module-sine-source source_name=test_sine rate=48000 frequency=880"});
    // In place before the stream connects, and put back when the test ends.
    const ScopedEnv address("PULSE_SERVER", server.address());
    ASSERT_TRUE(server.start());
    StreamConfiguration config = plainConfig({320, 200});
    config.capturesAudio = true;
    config.captureMicrophone = true;
    CaptureStream stream(primaryDisplayFilter(), config);
    // Two separate signals: losing the sound must raise soundInterrupted and must not raise
    // stopped.
    QSignalSpy stopped(&stream, &CaptureStream::stopped);
    QSignalSpy interrupted(&stream, &CaptureStream::soundInterrupted);
    auto out = output(part("interrupted.mp4"));
    stream.addRecordingOutput(*out);
    await(stream.startCapture());
    // Makes sure that sound was there to lose; otherwise the silence found later would prove
    // nothing.
    ASSERT_EQ(stream.soundProblem(), QString());
    QElapsedTimer clock; // a little behind the part's own time
    clock.start();
    QTest::qWait(2500); // the microphone's first samples may come a second or two late
    const double killed = double(clock.elapsed()) / 1000;
    server.kill();
    // By now the server is gone, and the 1.5 s that follow are recorded with no sound source.
    ASSERT_TRUE(interrupted.wait(10000)) << "the loss is told";
    QTest::qWait(1500);
    const double stopping = double(clock.elapsed()) / 1000;
    EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());
    EXPECT_TRUE(stopped.isEmpty()) << "the stream went on";
    EXPECT_EQ(interrupted.at(0).at(0).toULongLong(), stream.id());

    const auto info = media::probe(out->path());
    EXPECT_TRUE(info.playable);
    EXPECT_GE(info.duration, stopping - 0.75) << "the whole recording is kept";
    ASSERT_EQ(info.count(media::MediaType::audio), 2);
    const auto microphone = media::readAudio(out->path(), 1);
    // An assertion, since the spans below are cut by time from this track and would reach past the
    // end of a shorter one.
    ASSERT_NEAR(double(microphone.size()) / 48000, info.duration, 0.1) << "the track spans the recording";
    const auto seconds = [&](double from, double to) {
        // Turns times into samples: seconds(1.0, 2.2) starts at sample 48000 and takes 57600. `to`
        // must not be before `from`.
        return std::span(microphone).subspan(size_t(from * 48000), size_t((to - from) * 48000));
    };
    // Begins at 1 s to pass over a late start of the source and stops 0.3 s short of the kill:
    // about 1.0 to 2.2 s.
    EXPECT_GT(fixtures::toneLevel(seconds(1.0, killed - 0.3), 48000, 880), 0.5) << "the sound before";
    // A source's stamps can be up to half a second early while its latency settles.
    EXPECT_LT(fixtures::peak(seconds(killed + 0.7, info.duration - 0.2)), 0.01f) << "silence after";
}

// The microphone chosen is recorded, never another input in its place while it is unplugged.
TEST_F(CaptureStreamTest, AMicrophoneThatGoesAwayLeavesSilenceUntilItIsPluggedInAgain)
{
    // The other input, at 660 Hz. Should the stream fall back to it while the chosen 880 Hz
    // microphone is away, the silence check below would fail.
    SoundServer server({"module-sine-source source_name=test_sine rate=48000 frequency=660"});
    const ScopedEnv address("PULSE_SERVER", server.address());
    ASSERT_TRUE(server.start());
    // Kept in a variable because the same arguments plug the microphone in again later, under the
    // same name.
    const QStringList plugIn {
        "load-module", "module-sine-source", "source_name=test_mic", "rate=48000", "frequency=880"};
    // pactl prints the number of the module it loaded, and that number is what unload-module needs
    // to remove this source and not the other.
    const std::optional<QByteArray> mic = server.output(plugIn); // the module's number
    ASSERT_TRUE(mic);
    StreamConfiguration config = plainConfig({320, 200});
    config.captureMicrophone = true;
    config.microphoneId = QStringLiteral("test_mic");
    CaptureStream stream(primaryDisplayFilter(), config);
    QSignalSpy interrupted(&stream, &CaptureStream::soundInterrupted);
    auto out = output(part("unplugged.mp4"));
    stream.addRecordingOutput(*out);
    await(stream.startCapture());
    ASSERT_EQ(stream.soundProblem(), QString());
    QElapsedTimer clock; // a little behind the part's own time
    clock.start();
    QTest::qWait(2500);
    const double unplugged = double(clock.elapsed()) / 1000;
    ASSERT_TRUE(server.pactl({"unload-module", QString::fromUtf8(mic->trimmed())}));
    ASSERT_TRUE(interrupted.wait(10000)) << "the loss is told";
    QTest::qWait(2000);
    // Read before the module is loaded, so the silent stretch measured up to here cannot contain
    // the returning microphone.
    const double pluggedIn = double(clock.elapsed()) / 1000;
    ASSERT_TRUE(server.pactl(plugIn));
    // Nothing in the test restarts the stream; it has to find the microphone again on its own
    // within 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.recordedFrom(); }, 10000)) << "the microphone is back";
    const double back = double(clock.elapsed()) / 1000;
    QTest::qWait(2500);
    EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());

    const auto info = media::probe(out->path());
    // Track 0, because system sound is not captured here and the microphone is the sole track.
    const auto microphone = media::readAudio(out->path(), 0);
    ASSERT_NEAR(double(microphone.size()) / 48000, info.duration, 0.1) << "the track spans the recording";
    const auto seconds = [&](double from, double to) {
        return std::span(microphone).subspan(size_t(from * 48000), size_t((to - from) * 48000));
    };
    EXPECT_GT(fixtures::toneLevel(seconds(1.0, unplugged - 0.3), 48000, 880), 0.5) << "the microphone";
    // A source's stamps can be up to half a second early while its latency settles.
    EXPECT_LT(fixtures::peak(seconds(unplugged + 0.7, pluggedIn - 0.7)), 0.01f)
        << "silence, not the other input, while it is unplugged";
    // Leaves 1 s after the return for the stamps to settle. With 2.5 s recorded from then on,
    // roughly 1.1 s are left to measure.
    EXPECT_GT(fixtures::toneLevel(seconds(back + 1.0, info.duration - 0.4), 48000, 880), 0.5)
        << "the microphone again once it is back";
}

// Guards against two mistakes: holding the picture back until sound arrives, and putting late
// sound at the start of its track.
TEST_F(CaptureStreamTest, ThePictureStartsAtOnceAndSoundThatComesLaterIsPlacedAtItsTime)
{
    StreamConfiguration config = plainConfig({320, 200});
    config.capturesAudio = true;
    CaptureStream stream(primaryDisplayFilter(), config);
    auto out = output(part("late-sound.mp4"));
    stream.addRecordingOutput(*out);
    QElapsedTimer started;
    {
        // Suspended before the capture starts, so the first second brings no samples from the
        // monitor.
        std::optional<IdleOutput> idle(std::in_place);
        started.start();
        await(stream.startCapture());
        // Waits for what is left of the first second, however long the start took: after 200 ms it
        // waits 800 more, after 1200 ms none.
        QTest::qWait(int(std::max<qint64>(0, 1000 - started.elapsed())));
        // The sink is resumed before the tone is made, so the tone plays into a running output.
        idle.reset();
        TonePlayer tone(1000);
        QTest::qWait(1500);
        EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());
    }

    const auto system = media::readAudio(out->path(), 0);
    // The last window ends at 2.0 s, so a shorter track must stop the test before the spans are
    // cut.
    ASSERT_GT(system.size(), size_t(2 * 48000));
    const auto seconds = [&](double from, double to) {
        return std::span(system).subspan(size_t(from * 48000), size_t((to - from) * 48000));
    };
    // Had the tone been placed at the start of the track, it would show up in these first 0.8 s.
    EXPECT_LT(fixtures::toneLevel(seconds(0.0, 0.8), 48000, 1000), 0.1) << "silence before the sound";
    // The tone begins at about 1 s; starting at 1.4 s leaves room for the output to wake.
    EXPECT_GT(fixtures::toneLevel(seconds(1.4, 2.0), 48000, 1000), 0.5) << "the sound at its time";
}

TEST_F(CaptureStreamTest, AFullDiskStopsTheStreamAtOnceAndThePartKeepsWhatItHolds)
{
    // Declared first, so it is destroyed last, after the stream and output that use the disk.
    const SmallDisk disk(part("small"), 8 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    CaptureStream stream(primaryDisplayFilter(), plainConfig(displayPixels()));
    QSignalSpy stopped(&stream, &CaptureStream::stopped);
    const auto window = showSolid(Qt::magenta, QRect(100, 100, 600, 400), WindowKind::managed);
    auto out = output(part("small") / "full.mp4");
    stream.addRecordingOutput(*out);
    await(stream.startCapture());
    // The test does nothing to stop the stream here: the failed write alone has to end it.
    ASSERT_TRUE(stopped.wait(15000)) << "the stream reports the failed write";
    EXPECT_EQ(stopped.at(0).at(0).toULongLong(), stream.id());
    const QString reason = stopped.at(0).at(1).toString();
    EXPECT_FALSE(reason.isEmpty());
    // The part's report repeats the reason given by the stopped signal, so both tell the same
    // story.
    EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), reason);
    // With a timeout of zero this passes only if writing is already over when the report arrives.
    EXPECT_TRUE(out->waitUntilWritten(std::chrono::seconds(0)));
    EXPECT_TRUE(fs::exists(out->path())) << "what was written stays";
}

namespace {

// What the ffmpeg command line says while it decodes every packet of `movie`: empty when all is well.
QString decodingErrors(const fs::path& movie)
{
    QProcess ffmpeg;
    // Prints nothing but errors and sends the decoded frames to the null muxer, so no file is
    // written.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-v", "error", "-i", QString::fromStdString(movie.string()), "-f", "null", "-"});
    // Also false if ffmpeg could not be started, so a missing program is not taken for a movie
    // without errors.
    if (!ffmpeg.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not finish");
    return QString::fromUtf8(ffmpeg.readAllStandardError()).trimmed();
}

} // namespace

TEST_F(CaptureStreamTest, APartOnADiskThatFillsEndsWithItsLastWholePacketAndItsJoinDecodesCleanly)
{
    const SmallDisk disk(part("small"), 40 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    StreamConfiguration config = plainConfig(displayPixels());
    config.capturesAudio = true;
    CaptureStream stream(primaryDisplayFilter(), config);
    QSignalSpy stopped(&stream, &CaptureStream::stopped);
    auto out = output(part("small") / "full.mp4");
    stream.addRecordingOutput(*out);
    {
        // Colours changing every frame, so that the part fills the disk in a fragment's middle.
        const auto window = showSolid(Qt::magenta, QRect(100, 100, 900, 600), WindowKind::managed);
        // Steps of 37 share no factor with 360, so every hue comes up once before one repeats.
        int hue = 0;
        QTimer flicker;
        // The window is the connection's context, so the lambda is dropped if the window goes
        // first.
        QObject::connect(&flicker, &QTimer::timeout, window.get(), [&] {
            QPalette palette = window->palette();
            palette.setColor(QPalette::Window, QColor::fromHsv((hue += 37) % 360, 255, 255));
            window->setPalette(palette);
        });
        flicker.start(15);
        await(stream.startCapture());
        ASSERT_TRUE(stopped.wait(15000)) << "the stream reports the failed write";
    }
    // Called after the window and its timer are gone; what matters is that the report names an
    // error, whatever its wording.
    EXPECT_FALSE(finish(*out, [&] { await(stream.stopCapture()); }).isEmpty());

    const auto info = media::probe(out->path());
    EXPECT_TRUE(info.playable);
    // Some whole packets must have reached the disk before it filled, or clean decoding would mean
    // little.
    EXPECT_GT(info.duration, 0.0);
    EXPECT_EQ(decodingErrors(out->path()).toStdString(), "");
    // Joined into the fixture's folder and not onto the small disk, which has no room left.
    const fs::path joined = media::join({out->path()}, {part(""), "joined", "mp4"});
    EXPECT_EQ(decodingErrors(joined).toStdString(), "");
}

// The movie keeps the size it was started with, and after the change the new screen is scaled to
// fit inside it, centred between black bars.
TEST_F(CaptureStreamTest, ADisplayWhoseModeChangesGoesOnLiveFittedIntoTheMovie)
{
    const auto xrandr = [](const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("xrandr"), arguments) == 0;
    };
    // Succeeds once Qt too reports the new width, since xrandr may return before the application
    // has heard of the change. "1024x768" is split at the x and its width compared.
    const auto mode = [&](const QString& size) {
        return xrandr({"--output", "screen", "--mode", size})
            && QTest::qWaitFor(
                [&] {
                    return QGuiApplication::primaryScreen()->size().width()
                        == size.section(QLatin1Char('x'), 0, 0).toInt();
                },
                5000);
    };
    // Just the visible width and height are filled in; the clock and sync values are zero.
    const bool added = xrandr({"--newmode", "1024x768", "0", "1024", "0", "0", "0", "768", "0", "0", "0"})
        && xrandr({"--addmode", "screen", "1024x768"});
    // Set up before the skip below, so a mode that was created but not added is removed as well.
    // The screen goes back to 1440x900 first, because a mode in use cannot be deleted.
    const auto restore = qScopeGuard([&] {
        mode(QStringLiteral("1440x900"));
        xrandr({"--delmode", "screen", "1024x768"});
        xrandr({"--rmmode", "1024x768"});
    });
    if (!added)
        GTEST_SKIP() << "the X server takes no new mode";

    // The scale is the smaller of the two side ratios. For 1024x768 in 1440x900 that is 900/768,
    // giving 1200 by 900 with (1440 - 1200) / 2 = 120 on either side. For 1440x900 in 1024x768 it
    // is 1024/1440, giving 1024 by 640 with 64 above and below.
    struct Case {
        QString from;
        QString to;
        QSize movie;
        QRect fitted; // where the new screen lands in the movie
        QPoint beside; // a point of the movie outside it
    };
    for (const Case& change : {Case {"1440x900", "1024x768", {1440, 900}, {120, 0, 1200, 900}, {40, 450}},
             Case {"1024x768", "1440x900", {1024, 768}, {0, 64, 1024, 640}, {512, 20}}}) {
        SCOPED_TRACE((change.from + " to " + change.to).toStdString());
        ASSERT_TRUE(mode(change.from));
        CaptureStream stream(primaryDisplayFilter(), plainConfig(change.movie));
        QSignalSpy stopped(&stream, &CaptureStream::stopped);
        auto out = output(part(change.to.toStdString() + ".mp4"));
        stream.addRecordingOutput(*out);
        await(stream.startCapture());
        QTest::qWait(300);
        ASSERT_TRUE(mode(change.to));
        // Shown after the change: a picture that froze at the change would not have it. The panel
        // left out of the recording lies over it.
        const auto window
            = showSolid(QColor(30, 200, 30), QRect(600, 400, 300, 200), WindowKind::overlay, true);
        const auto panel = showSolid(Qt::magenta, QRect(650, 420, 60, 60), WindowKind::overlay, false);
        QTest::qWait(1200);
        EXPECT_EQ(finish(*out, [&] { await(stream.stopCapture()); }), QString());
        EXPECT_TRUE(stopped.isEmpty());

        const auto info = media::probe(out->path());
        EXPECT_EQ(info.videoSize(), change.movie);
        // Close to the end, well after the change and after both windows were shown.
        const auto picture = media::frameAt(out->path(), info.duration - 0.2);
        ASSERT_TRUE(picture);
        const QSize screen(change.to.section(QLatin1Char('x'), 0, 0).toInt(),
            change.to.section(QLatin1Char('x'), 1, 1).toInt());
        // Maps a point of the new screen into the movie. In the first case (800, 550) becomes 120
        // + 800 * 1200 / 1024 = 1057 and 550 * 900 / 768 = 644.
        const auto at = [&](int x, int y) {
            return QPoint(change.fitted.x() + x * change.fitted.width() / screen.width(),
                change.fitted.y() + y * change.fitted.height() / screen.height());
        };
        EXPECT_TRUE(near(picture->pixelColor(at(800, 550)), QColor(30, 200, 30))) << "the live screen";
        // Screen point (680, 450) lies within the panel's square, so green here shows that leaving
        // windows out still works after the change.
        EXPECT_TRUE(near(picture->pixelColor(at(680, 450)), QColor(30, 200, 30))) << "under the panel";
        // The bars must be black, with no remains of the picture from before the change.
        EXPECT_TRUE(near(picture->pixelColor(change.beside), Qt::black)) << "beside the picture";
    }
}
