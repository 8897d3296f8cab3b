/*
 * Builds small movies and files that only pretend to be movies, then checks what media::probe says
 * about them, together with frameAt, FrameReader and join where they read the same input. The
 * inputs come from the fixtures, from plain text, from a MovieWriter in a child process or from
 * the ffmpeg command, and the expected values follow from the MovieSpec. Where a test damages a
 * movie, it is written whole first and then cut or patched in place, so the order of probe and
 * damage decides what a MovieInfo describes. The second argument of probe picks the container and
 * the third whether frames are decoded; without decoding, playable stays false.
 */
#include "MediaTestFolders.h"

#include "fixtures/MovieFixture.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieInfo.h"
#include "platform/media/MovieJoin.h"
#include "platform/media/MovieWriter.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using media::MediaError;
using media::MediaType;
namespace fs = std::filesystem;

namespace {

// Takes the spec by value and replaces its tones with a single 440 Hz one, so the movie has one
// audio track whatever tones the caller set. The other fields are used as given.
fs::path smallMovie(const TestFolder& folder, const std::string& name, fixtures::MovieSpec spec = {})
{
    spec.tones = {440};
    fixtures::writeMovie(folder / name, spec);
    return folder / name;
}

// Cuts the file in place and keeps its front part: a fraction of 0.6 leaves the first 60 percent
// of the bytes, rounded down. Bytes are not spread evenly over time, so callers can only expect a
// rough length afterwards.
void truncate(const fs::path& file, double fraction)
{
    fs::resize_file(file, static_cast<std::uintmax_t>(fs::file_size(file) * fraction));
}

} // namespace

TEST(MovieProbe, NotAMovieFailsClearly)
{
    const TestFolder folder;
    const fs::path movie = smallMovie(folder, "movie.mp4");
    struct Case {
        const char* name;
        fs::path path;
    };
    std::vector<Case> cases;
    // Writes the contents under the given file name and records the path as a case. Cases that
    // need no text file are pushed onto the list directly.
    const auto add = [&](const char* name, const std::string& file, const std::string& contents) {
        writeText(folder / file, contents);
        cases.push_back({name, folder / file});
    };
    add("empty file", "empty.mp4", "");
    add("text file", "notes.mp4", "Meeting notes\nnothing to see here\n");
    std::string noise(20000, '\0');
    // The cast keeps the low byte of each random number, so the bytes differ from run to run and
    // the test may not rely on particular contents.
    for (char& c : noise)
        c = static_cast<char>(QRandomGenerator::global()->generate());
    add("garbage", "noise.mp4", noise);
    // Files that other demuxers would follow to further files.
    add("concat script", "list.mp4", "ffconcat version 1.0\nfile '" + movie.string() + "'\n");
    add("HLS playlist", "playlist.mp4",
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + movie.string() + "\n");
    const std::string whole = readText(movie);
    // The first 300 bytes are those of a real movie, so the file starts out convincingly and fails
    // only further in.
    add("cut inside its index", "cut.mp4", whole.substr(0, 300));
    // Names that FFmpeg would read as protocols.
    cases.push_back({"concat protocol", fs::path("concat:" + movie.string() + "|" + movie.string())});
    // Neither this name nor the one before is joined to the folder, because the prefix has to
    // stand at the very start of the path to look like a protocol.
    cases.push_back({"pipe protocol", fs::path("pipe:0")});
    cases.push_back({"missing file", folder / "missing.mp4"});
    cases.push_back({"folder", folder.path()});
    // Opening a FIFO for reading normally blocks until a writer turns up, and none ever does here.
    // Code that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo.mp4").c_str(), 0600), 0);
    cases.push_back({"named pipe", folder / "fifo.mp4"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            media::probe(c.path);
            // ADD_FAILURE records the failure and carries on, where FAIL would return and leave
            // the remaining cases untried.
            ADD_FAILURE() << "probed as a movie";
        } catch (const MediaError& error) {
            // The message has to name the file. For the concat protocol the last path component is
            // movie.mp4, since filename() takes what follows the last slash.
            EXPECT_NE(std::string(error.what()).find(c.path.filename().string()), std::string::npos)
                << error.what();
        }
        EXPECT_THROW(media::FrameReader {c.path}, MediaError);
        // frameAt reports failure through an empty optional, unlike probe, join and the
        // FrameReader constructor, which throw.
        EXPECT_FALSE(media::frameAt(c.path, 0.5, QSize(640, 640)));
        const TestFolder destination;
        // The first part is a good movie, so the failure must come from the second one. The
        // destination is new for each case, which means that anything found in it was left by this
        // join.
        EXPECT_THROW(media::join({movie, c.path}, {destination.path(), "Joined", "mp4"}), MediaError);
        EXPECT_TRUE(namesIn(destination.path()).empty());
    }
}

// The index at the front still lists every sample; the length is that of the samples in the file.
TEST(MovieProbe, MovieCutInItsSamplesAnswersWithWhatItHolds)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 3;
    spec.tones = {440};
    spec.busy = true;
    const fs::path movie = smallMovie(folder, "movie.mp4", spec);
    const media::MovieInfo whole = media::probe(movie);
    EXPECT_FALSE(whole.cutShort);
    EXPECT_NEAR(whole.duration, 3.0, 0.03);
    truncate(movie, 0.5);

    // The cut has to be noticed in both modes, so finding it may not depend on decoding frames.
    for (const bool decodeFrames : {true, false}) {
        SCOPED_TRACE(decodeFrames ? "decoding" : "header only");
        const media::MovieInfo info = media::probe(movie, media::Container::movie, decodeFrames);
        EXPECT_TRUE(info.cutShort);
        // Half the bytes of a three second movie should hold about 1.5 s. The wide bounds allow
        // for an uneven spread of the data.
        EXPECT_GT(info.duration, 0.5);
        EXPECT_LT(info.duration, 2.5);
        const media::TrackInfo* video = info.track(MediaType::video);
        ASSERT_TRUE(video);
        EXPECT_LE(video->start + video->duration, info.duration + 1.0 / spec.fps);
        // The frame count must shrink with the length instead of repeating the index: at 30 fps a
        // length of 1.5 s goes with about 45 frames, and 0.2 s of slack is 6 frames.
        EXPECT_NEAR(static_cast<double>(video->frameCount) / spec.fps, info.duration, 0.2);
        const media::TrackInfo* audio = info.track(MediaType::audio);
        ASSERT_TRUE(audio);
        EXPECT_LE(audio->start + audio->duration, info.duration + 0.05);
    }
    EXPECT_TRUE(media::probe(movie).playable);
    // The last frame of that length is in the file, with its own number.
    const double last = media::probe(movie).duration - 1.0 / spec.fps;
    const std::optional<int> number
        = fixtures::readFrameNumber(media::frameAt(movie, last).value_or(QImage()));
    ASSERT_TRUE(number);
    EXPECT_NEAR(*number, last * spec.fps, 3);
}

TEST(MovieProbe, BrokenAudioTrackLeavesTheVideoDecoding)
{
    for (const bool fragmented : {false, true}) {
        SCOPED_TRACE(fragmented ? "fragmented" : "plain");
        const TestFolder folder;
        fixtures::MovieSpec spec;
        spec.fragmented = fragmented;
        const fs::path movie = smallMovie(folder, "movie.mp4", spec);
        // The damage is done to the finished file, so the track is still listed and counted; it
        // just no longer decodes.
        fixtures::breakAudioTracks(movie);

        const media::MovieInfo info = media::probe(movie);
        ASSERT_EQ(info.count(MediaType::audio), 1);
        EXPECT_FALSE(info.track(MediaType::audio)->decodes);
        EXPECT_TRUE(info.track(MediaType::video)->decodes);
        // One track that does not decode is enough to make playable false, while anyTrackDecodes
        // still answers true because of the video.
        EXPECT_FALSE(info.playable);
        EXPECT_TRUE(info.anyTrackDecodes());
    }
}

TEST(MovieProbe, FragmentedPartOfAKilledProcessStillOpens)
{
    const TestFolder folder;
    const fs::path part = folder / "part.mp4";
    // The child writes three seconds and dies without finishing, as a killed recorder does.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        media::MovieSettings settings;
        settings.size = QSize(320, 240);
        settings.preset = "ultrafast";
        settings.fragmented = true;
        settings.audio = {media::AudioSource {}};
        media::MovieWriter* writer = new media::MovieWriter(part, settings);
        for (int frame = 0; frame < 90; ++frame) {
            const QImage image = fixtures::numberedFrame(settings.size, frame);
            // The row length is passed along with the pixels, so the reader of the picture steps
            // from row to row by bytesPerLine and not by a width it works out itself.
            writer->writeVideo({image.constBits(), static_cast<int>(image.bytesPerLine()), image.size()},
                std::int64_t {frame});
            // 3200 floats are 1600 stereo samples, which at 48000 Hz last exactly one frame of
            // 1/30 s. The audio therefore keeps pace with the video without holes or overlaps;
            // frame 30 starts at 1000000 µs.
            writer->writeAudio(0, std::vector<float>(3200), std::chrono::microseconds(frame * 1000000L / 30));
        }
        ::_exit(0);
    }
    int status = 0;
    // Waiting comes before probing, because the part may still be growing until the child is gone.
    // WIFEXITED then tells a regular exit from death by a signal, such as a crash in the writer.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    const media::MovieInfo info = media::probe(part);
    EXPECT_TRUE(info.playable);
    EXPECT_EQ(info.count(MediaType::video), 1);
    EXPECT_EQ(info.count(MediaType::audio), 1);
    // Whole fragments survive: at least the first second, at most what was written.
    EXPECT_GE(info.duration, 1.0);
    EXPECT_LE(info.duration, 3.05);
    EXPECT_EQ(fixtures::readFrameNumber(media::frameAt(part, 0.5).value_or(QImage())), 15);

    const TestFolder destination;
    const fs::path joined = media::join({part, part}, {destination.path(), "Joined", "mp4"});
    // The same part may be listed twice, and the result is measured against the length found
    // above, since the number of surviving fragments is not fixed.
    EXPECT_NEAR(media::probe(joined).duration, 2 * info.duration, 0.05);
}

TEST(MovieProbe, FragmentedFileCutShortIsMeasured)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 4;
    spec.fragmented = true;
    const fs::path part = smallMovie(folder, "part.mp4", spec);
    truncate(part, 0.6);

    const media::MovieInfo info = media::probe(part);
    EXPECT_TRUE(info.playable);
    EXPECT_GT(info.duration, 1.0);
    EXPECT_LT(info.duration, 3.5);
    const media::TrackInfo& video = *info.track(MediaType::video);
    // The count and the length must describe the same surviving frames: 2 s of video would have to
    // come with 59 to 61 of them.
    EXPECT_NEAR(video.frameCount, video.duration * 30, 1);
}

TEST(MovieProbe, TheDecodersPictureSizeHoldsOverTheHeaders)
{
    const TestFolder folder;
    const fs::path movie = smallMovie(folder, "claims.mp4");
    // Only the claim in the headers changes; the encoded pictures remain 320×240. A header-only
    // probe can do no better than repeat the claim, while a decoding one sees the real size.
    fixtures::claimVideoSize(movie, {16000, 16000});
    EXPECT_EQ(media::probe(movie, media::Container::movie, false).videoSize(), QSize(16000, 16000))
        << "the headers claim it";
    EXPECT_EQ(media::probe(movie).videoSize(), QSize(320, 240));
}

TEST(MovieProbe, ReportsRotationAndDisplaySize)
{
    for (const int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const TestFolder folder;
        fixtures::MovieSpec spec;
        spec.size = QSize(320, 240);
        spec.rotation = rotation;
        const media::MovieInfo info = media::probe(smallMovie(folder, "movie.mp4", spec));
        const media::TrackInfo& video = *info.track(MediaType::video);
        EXPECT_EQ(video.rotation, rotation);
        EXPECT_FALSE(video.mirrored);
        EXPECT_EQ(info.videoSize(), QSize(320, 240));
        // The remainder is nonzero for 90 and 270, the quarter turns that swap width and height.
        // videoSize stays unturned at 320×240 for all four rotations.
        EXPECT_EQ(video.displaySize(), rotation % 180 ? QSize(240, 320) : QSize(320, 240));
    }
}

TEST(MovieProbe, ReportsTheAverageFrameRateAndReadsOnlyTheHeaderWhenAsked)
{
    for (const int fps : {25, 30, 60}) {
        SCOPED_TRACE(fps);
        const TestFolder folder;
        fixtures::MovieSpec spec;
        spec.fps = fps;
        spec.tones = {440};
        const fs::path movie = smallMovie(folder, "movie.mp4", spec);
        const media::MovieInfo decoded = media::probe(movie);
        const media::MovieInfo header = media::probe(movie, media::Container::movie, false);
        EXPECT_NEAR(decoded.track(MediaType::video)->frameRate, fps, 0.01);
        // These comparisons are exact: both modes must arrive at the same rate, length and audio
        // start, so decoding may only add knowledge about whether the tracks play.
        EXPECT_EQ(header.track(MediaType::video)->frameRate, decoded.track(MediaType::video)->frameRate);
        EXPECT_EQ(header.duration, decoded.duration);
        EXPECT_EQ(header.track(MediaType::audio)->start, decoded.track(MediaType::audio)->start);
        EXPECT_TRUE(decoded.playable);
        EXPECT_FALSE(header.playable);
    }
}

TEST(MovieProbe, CountsTheImagesOfAGif)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "the ffmpeg command makes the GIF";
    const TestFolder folder;
    const fs::path gif = folder / "movie.gif";
    QProcess process;
    process.start(ffmpeg,
        {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1.2",
            QString::fromStdString(gif.string())});
    // The limit is 30 seconds, given in milliseconds. The call also returns false if the process
    // could not be started, which keeps the exit code from being read too early.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0);

    const media::MovieInfo info = media::probe(gif, media::Container::gif);
    // 1.2 s at 10 images per second makes 12.
    EXPECT_EQ(info.track(MediaType::video)->frameCount, 12);
    EXPECT_EQ(info.videoSize(), QSize(64, 48));
    EXPECT_TRUE(info.playable);
    // A GIF is not a movie, and a movie not a GIF.
    EXPECT_THROW(media::probe(gif), MediaError);
    EXPECT_THROW(media::probe(smallMovie(folder, "movie.mp4"), media::Container::gif), MediaError);
}
