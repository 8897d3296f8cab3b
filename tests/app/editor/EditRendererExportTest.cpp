/*
 * Exports edited test movies through EditRenderer and reads the results back to check frames,
 * length, sound, picture size and what is left in the folder. The fixture pictures carry their
 * frame number, so a decoded frame tells which source frame it is; at 30 frames a second, number
 * 15 belongs to 0.5 s. An EditDecision holds the cuts, speed, crop and volumes, copies() tells
 * whether the source samples can be taken over, and exportMovie or exportGIF writes the file.
 * Tests that count the entries of a folder rely on nothing else writing there.
 */
#include "app/editor/EditRenderer.h"

#include "app/recording/RecError.h"
#include "fixtures/GifFixture.h"
#include "fixtures/Keeping.h"
#include "fixtures/MovieFixture.h"
#include "fixtures/Remade.h"
#include "fixtures/Shown.h"
#include "fixtures/Tone.h"
#include "kit/GIFPlan.h"
#include "platform/media/AudioReader.h"
#include "platform/media/CompositionReader.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaTestFolders.h"
#include "platform/media/MovieCut.h"
#include "platform/media/MovieInfo.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;
using media::MediaType;

namespace {

constexpr double kFrame = 1.0 / 30;
constexpr int kRate = 48000;

// The directory and its contents go when the object does, so paths taken from it are good only
// during its lifetime.
class Folder {
public:
    fs::path operator/(const std::string& name) const { return path() / name; }
    fs::path path() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
};

// The file name is fixed, so a folder holds one such movie. Each tone becomes an audio track of
// its own: by default track 0 has 440 Hz and track 1, the microphone, 1000 Hz.
fs::path movie(const Folder& folder, double seconds, std::vector<double> tones = {440, 1000})
{
    fixtures::MovieSpec spec;
    spec.seconds = seconds;
    spec.tones = std::move(tones);
    const fs::path path = folder / "source.mp4";
    fixtures::writeMovie(path, spec);
    return path;
}

// Strength of one frequency between two times, in seconds, of one channel at kRate. The end is
// held to the sound there is, but from must lie within it, as the count is an unsigned difference.
// From 0.1 to 0.9 s this starts at sample 4800 and takes 38400.
double level(const std::vector<float>& samples, double from, double to, double frequency)
{
    const auto first = static_cast<size_t>(from * kRate);
    const auto count = std::min(samples.size(), static_cast<size_t>(to * kRate)) - first;
    return fixtures::toneLevel(std::span<const float>(samples).subspan(first, count), kRate, frequency);
}

void writeFile(const fs::path& file)
{
    std::ofstream(file) << "taken";
}

// The names made in a folder (created or moved there) while it is watched.
class NamesMade {
public:
    // Watching starts here, so the object must exist before the export begins. Files linked or
    // renamed into the folder are reported as well as those created in it, so a scratch file with
    // a name would be seen even if it is gone by the time of reading.
    explicit NamesMade(const fs::path& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    ~NamesMade() { ::close(m_fd); }

    std::set<std::string> read() const
    {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[1 << 16];
        ssize_t count = 0;
        // The descriptor does not block, so read gives -1 once the queue is empty and the loop
        // ends. What has been read is consumed: a second call returns later names only.
        while ((count = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                names.insert(event->name);
                // An event is followed by len bytes of name with padding, so events differ in size
                // and the step has to include both.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

// A missing or unreadable picture gives -1, which no frame carries, so a failed decode shows up as
// a wrong number.
int numberAt(const fs::path& file, double seconds)
{
    return fixtures::readFrameNumber(media::frameAt(file, seconds).value_or(QImage())).value_or(-1);
}

} // namespace

// Whether copied or re-encoded, a cut shows the same frames and length in every player, and
// holds no frame that was cut: H.264 is copied, bridging to and from the key frames; HEVC,
// full-range pictures (which libx264 would not continue alike) and open groups of pictures
// (no bridge can start from their key frames) between key frames are encoded.
TEST(MovieExport, CutsShowTheSameInEveryPlayer)
{
    const Folder folder;
    constexpr double kSeconds = 10;
    fixtures::MovieSpec spec;
    spec.seconds = kSeconds;
    spec.tones = {440, 1000};
    spec.preset = ""; // the recorder's
    const fs::path recording = folder / "recording.mp4";
    fixtures::writeMovie(recording, spec);
    spec.codec = Codec::hevc;
    const fs::path hevc = folder / "hevc.mp4";
    fixtures::writeMovie(hevc, spec);
    // These variants are made from the H.264 recording and may be absent, in which case the loop
    // below passes over them.
    const std::optional<fs::path> bframes = fixtures::withBFrames(recording, folder / "bframes.mp4");
    const std::optional<fs::path> fullRange = fixtures::inFullRange(recording, folder / "full-range.mp4");
    const std::optional<fs::path> openGops = fixtures::withOpenGops(recording, folder / "open-gops.mp4");

    // Frame 250 lies at 8.33 s, so this movie of 10 s has key frames at 0 and 8.33 s, and the span
    // from 7.5 to 9.0 s crosses the second.
    const double key = 250 * kFrame; // the recorder's second key frame
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> spans;
        // True only if every span starts on a key frame. The last case is false although its third
        // span does, because the first starts at 0.2 s.
        bool onKeyFrames;
    };
    const Case cases[] {
        {"one span from the start", {{0, 2.0}}, true},
        {"one span between key frames", {{1.0, 3.0}}, false},
        {"two spans, the second across a key frame", {{0.5, 1.5}, {7.5, 9.0}}, false},
        {"three spans, the last on a key frame", {{0.2, 0.9}, {3.0, 4.0}, {key, 9.5}}, false},
    };
    struct Source {
        const char* name;
        std::optional<fs::path> movie;
        bool bridged; // copied also where a span starts between key frames
        bool copied; // copied where every span starts on a key frame
    };
    for (const Source& source : {Source {"recording", recording, true, true},
             Source {"B-frames", bframes, true, true}, Source {"HEVC", hevc, false, true},
             Source {"full range", fullRange, false, true}, Source {"open GOPs", openGops, false, true}}) {
        if (!source.movie)
            continue;
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(source.name) + ": " + test.name);
            const EditDecision edit = fixtures::keeping(kSeconds, test.spans);
            ASSERT_EQ(edit.clips().size(), test.spans.size());
            // HEVC, for example, is copied for the span from the start and encoded for the other
            // three cases, while the recording is copied in all four.
            EXPECT_EQ(
                EditRenderer::copies(*source.movie, edit), test.onKeyFrames ? source.copied : source.bridged);

            const fs::path out = EditRenderer::exportMovie(
                *source.movie, edit, Codec::h264, {folder.path(), "Cut", "mp4"}, {});

            EXPECT_NEAR(media::probe(out).duration, edit.outputDuration(), kFrame);
            std::vector<int> kept;
            for (const auto& [start, end] : test.spans) {
                // The end is exclusive: a span from 1.0 to 3.0 s keeps frames 30 to 89. Rounding
                // keeps a product such as 249.999 from being cut down to the frame before.
                for (long k = std::lround(start * 30); k < std::lround(end * 30); ++k)
                    kept.push_back(static_cast<int>(k));
            }
            // The second player disregards the edit list, so frames that were merely hidden by it
            // would turn up there. A player that yields no numbers is passed over.
            for (const fixtures::Player player : {fixtures::Player::ffmpeg,
                     fixtures::Player::ffmpegIgnoringEdits, fixtures::Player::gstreamer}) {
                if (const auto numbers = fixtures::shownNumbers(player, out)) {
                    EXPECT_EQ(*numbers, kept) << fixtures::nameOf(player);
                }
            }
            fs::remove(out);
        }
    }
}

TEST(MovieExport, CutsOnlyAreCopiedFrameExact)
{
    const Folder folder;
    const fs::path source = movie(folder, 3);
    EditDecision edit(3);
    edit.split(1.0);
    edit.split(2.0);
    // After the two splits the clips are 0 to 1, 1 to 2 and 2 to 3 s. Removing the middle one puts
    // source frame 60 right after frame 29, at 1.0 s of output.
    edit.deleteClip(edit.clips()[1].id);
    ASSERT_TRUE(edit.isPassthrough());
    EXPECT_TRUE(EditRenderer::copies(source, edit));

    const fs::path out
        = EditRenderer::exportMovie(source, edit, Codec::h264, {folder.path(), "Cut", "mp4"}, {});

    const media::MovieInfo info = media::probe(out);
    EXPECT_NEAR(info.duration, 2.0, kFrame);
    // Every sample but those bridging to the next key frame is the source's own.
    EXPECT_TRUE(media::keepsSamplesOf(out, source));
    // Both audio tracks are copied as they are.
    EXPECT_EQ(info.count(MediaType::audio), 2);
    EXPECT_EQ(numberAt(out, 0), 0);
    EXPECT_EQ(numberAt(out, 1.0 - kFrame), 29);
    EXPECT_EQ(numberAt(out, 1.0), 60);
}

TEST(MovieExport, ReEncodesWhatIsNotACut)
{
    struct Case {
        const char* name;
        std::vector<double> tones;
        Codec codec;
        double speed;
        std::optional<Rect> crop;
        double microphoneGain;
        double duration;
        QSize size;
        const char* tag;
        std::vector<std::pair<double, bool>> heard; // tone, whether it is heard
    };
    // Sources last 2 s at 320 by 240, so speed 1.5 gives 1.33 s and a crop to half of each side
    // gives 160 by 120.
    for (const Case& test : {
             Case {"speed 2 keeps the pitch", {440}, Codec::h264, 2, std::nullopt, 1, 1.0, {320, 240}, "avc1",
                 {{440, true}}},
             Case {"HEVC at speed 1.5", {440}, Codec::hevc, 1.5, std::nullopt, 1, 2.0 / 1.5, {320, 240},
                 "hvc1", {{440, true}}},
             Case {"crop", {440, 1000}, Codec::h264, 1, Rect {0.25, 0.25, 0.5, 0.5}, 1, 2.0, {160, 120},
                 "avc1", {{440, true}, {1000, true}}},
             Case {"silent microphone", {440, 1000}, Codec::h264, 1, std::nullopt, 0, 2.0, {320, 240}, "avc1",
                 {{440, true}, {1000, false}}},
         }) {
        SCOPED_TRACE(test.name);
        const Folder folder;
        const fs::path source = movie(folder, 2, test.tones);
        EditDecision edit(2);
        edit.setSpeed(test.speed);
        edit.setCrop(test.crop);
        // Index 1 is the microphone track. A gain of 0 is the one thing that sets the silent case
        // apart from an unchanged movie, and it is enough to rule out copying.
        edit.setVolume(1, test.microphoneGain);
        ASSERT_FALSE(edit.isPassthrough());
        EXPECT_FALSE(EditRenderer::copies(source, edit));
        std::vector<double> fractions;

        const fs::path out = EditRenderer::exportMovie(source, edit, test.codec,
            {folder.path(), "Export", "mp4"}, [&](double fraction) { fractions.push_back(fraction); });

        const media::MovieInfo info = media::probe(out);
        EXPECT_TRUE(info.playable);
        EXPECT_NEAR(info.duration, test.duration, 0.05);
        EXPECT_EQ(info.videoSize(), test.size);
        EXPECT_EQ(info.track(MediaType::video)->codecTag, test.tag);
        if (!test.crop) {
            EXPECT_EQ(numberAt(out, 0), 0);
            // Output time 0.5 s is 15 output frames, or source frame 30 at speed 2 and 22 at speed
            // 1.5, where 22.5 is rounded down.
            EXPECT_EQ(numberAt(out, 0.5), static_cast<int>(std::floor(15 * test.speed)));
        }
        // One track of what the preview plays: the tracks mixed, at their own pitch.
        ASSERT_EQ(info.count(MediaType::audio), 1);
        const std::vector<float> sound = media::readAudio(out, 0);
        // The mix shares the level among the tracks, so one tone alone must pass 0.8 and each of
        // two tones 0.4. With the microphone silent, 440 Hz still has to pass only 0.4.
        const double share = 0.8 / static_cast<double>(test.tones.size());
        for (const auto& [tone, heard] : test.heard) {
            // Had speed changed the pitch, 440 Hz at speed 2 would lie at 880 Hz and leave little
            // here. A tenth of a second at both ends stays out of the measurement.
            const double found = level(sound, 0.1, test.duration - 0.1, tone);
            if (heard)
                EXPECT_GT(found, share) << tone;
            else
                EXPECT_LT(found, 0.01) << tone;
        }
        for (const double fraction : fractions) {
            EXPECT_GE(fraction, 0);
            EXPECT_LE(fraction, 1);
        }
    }
}

TEST(MovieExport, CutsOfAMovieInFragmentsAreEncoded)
{
    // The edit is only cuts, yet its samples cannot be copied from fragments: copies() says so.
    const Folder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 2;
    spec.fragmented = true;
    const fs::path source = folder / "fragments.mp4";
    fixtures::writeMovie(source, spec);
    EditDecision edit(2);
    edit.split(0.5);
    // What stays is 0.5 to 2.0 s, so the output lasts 1.5 s and opens with source frame 15.
    edit.deleteClip(edit.clips()[0].id);
    ASSERT_TRUE(edit.isPassthrough());
    EXPECT_FALSE(EditRenderer::copies(source, edit));

    const fs::path out
        = EditRenderer::exportMovie(source, edit, Codec::h264, {folder.path(), "Cut", "mp4"}, {});

    const media::MovieInfo info = media::probe(out);
    EXPECT_TRUE(info.playable);
    EXPECT_NEAR(info.duration, 1.5, 0.05);
    EXPECT_EQ(numberAt(out, 0), 15);
    // The extradata holds the decoder's setup. Copied samples would need the source's own, so
    // another value shows that the pictures were encoded anew.
    EXPECT_NE(
        info.track(MediaType::video)->extradata, media::probe(source).track(MediaType::video)->extradata);
}

TEST(GifExport, FramesFollowThePlan)
{
    struct Case {
        const char* name;
        double seconds;
        double speed;
        size_t frames;
        int fifthFrame; // the number the frame at 0.5 s of output shows
    };
    // At ten frames a second, 1.25 s of output gives 12 pictures and the odd 0.05 s none. Speed 2
    // halves 2.5 s to the same length, and picture 5, at 0.5 s of output, then comes from 1.0 s of
    // the source, frame 30.
    for (const Case& test : {
             Case {"speed 1", 1.25, 1, 12, 15},
             Case {"speed 2", 2.5, 2, 12, 30},
         }) {
        SCOPED_TRACE(test.name);
        const Folder folder;
        const fs::path source = movie(folder, test.seconds, {});
        EditDecision edit(test.seconds);
        edit.setSpeed(test.speed);
        std::vector<double> fractions;

        const fs::path gif = EditRenderer::exportGIF(source, edit, {folder.path(), "Movie", "gif"},
            [&](double fraction) { fractions.push_back(fraction); });

        EXPECT_EQ(gif, folder / "Movie.gif");
        const fixtures::ShownGif shown = fixtures::readGif(gif);
        ASSERT_EQ(shown.pictures.size(), test.frames);
        EXPECT_TRUE(shown.loops);
        // GIF delays count in hundredths of a second, so 10 means ten frames a second.
        EXPECT_EQ(shown.delays, std::vector<int>(test.frames, 10));
        EXPECT_EQ(shown.pictures[0].size(), QSize(320, 240));
        EXPECT_EQ(fixtures::readFrameNumber(shown.pictures[0]), 0);
        EXPECT_EQ(fixtures::readFrameNumber(shown.pictures[5]), test.fifthFrame);
        ASSERT_EQ(fractions.size(), test.frames);
        EXPECT_DOUBLE_EQ(fractions.front(), 1.0 / static_cast<double>(test.frames));
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    }
}

TEST(GifExport, LongSideAtMost640)
{
    const Folder folder;
    fixtures::MovieSpec spec;
    spec.size = {1280, 720};
    spec.seconds = 0.3;
    fixtures::writeMovie(folder / "wide.mp4", spec);

    const fs::path gif
        = EditRenderer::exportGIF(folder / "wide.mp4", EditDecision(0.3), {folder.path(), "Wide", "gif"}, {});

    const fixtures::ShownGif shown = fixtures::readGif(gif);
    ASSERT_EQ(shown.pictures.size(), 3u);
    EXPECT_EQ(shown.pictures[0].size(), QSize(640, 360));
}

TEST(GifExport, MissingFolderFailsAndLeavesNothing)
{
    const Folder folder;
    const fs::path source = movie(folder, 0.5, {});
    // A GIF export reports the missing folder as a RecError, where a movie export throws a
    // MediaError, so callers have to handle both types.
    try {
        EditRenderer::exportGIF(source, EditDecision(0.5), {folder / "gone", "Movie", "gif"}, {});
        FAIL() << "a GIF went into a folder that does not exist";
    } catch (const RecError& error) {
        EXPECT_STREQ(error.what(), "Nothing was recorded.");
    }
    EXPECT_FALSE(fs::exists(folder / "gone"));
}

// Each export's scratch file has no name until it is placed, so none stays behind a killed
// export, and a base as long as a name can be still exports.
TEST(Export, WritesWithoutAScratchNameAndTakesLongNames)
{
    const Folder folder;
    const fs::path source = movie(folder, 1);
    // The ending makes it 244 bytes, within the 255 that common Linux file systems allow, but with
    // little room for a longer scratch name.
    const std::string base(240, 'n');
    EditDecision sped(1);
    sped.setSpeed(2);
    using Run = std::function<fs::path(const media::Destination&, const std::function<void(double)>&)>;
    // The second movie export changes the speed, which forces encoding, so both ways of writing a
    // movie are covered besides the GIF.
    const std::vector<std::pair<std::string, Run>> exports {
        {"mp4",
            [&](const auto& to, const auto& progress) {
                return EditRenderer::exportMovie(source, EditDecision(1), Codec::h264, to, progress);
            }},
        {"mp4",
            [&](const auto& to, const auto& progress) {
                return EditRenderer::exportMovie(source, sped, Codec::h264, to, progress);
            }},
        {"gif",
            [&](const auto& to, const auto& progress) {
                return EditRenderer::exportGIF(source, EditDecision(1), to, progress);
            }},
    };
    for (const auto& [ext, run] : exports) {
        const NamesMade made(folder.path());
        const fs::path out = run({folder.path(), base, ext}, {});
        EXPECT_EQ(out, folder / (base + "." + ext));
        EXPECT_EQ(made.read(), std::set<std::string> {base + "." + ext});
        fs::remove(out);
    }
}

// A movie whose file ends early (its index at the front lists every sample): each export holds
// only frames of the source, none frozen in place of the missing ones.
TEST(Export, AMovieCutShortExportsOnlyWhatItHolds)
{
    const Folder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 4;
    spec.tones = {440};
    spec.busy = true;
    const fs::path source = folder / "source.mp4";
    fixtures::writeMovie(source, spec);
    fs::resize_file(source, fs::file_size(source) / 2);
    const double length = media::probe(source).duration;
    // Confirms that the shortened file is reported by what it holds and not by the 4 s it was made
    // with; the edits below are built on this length.
    ASSERT_LT(length, 3.5);
    EditDecision sped(length);
    sped.setSpeed(2);

    const std::vector<std::pair<const char*, EditDecision>> movies {
        {"cut", EditDecision(length)}, {"encoded", sped}};
    for (const auto& [name, edit] : movies) {
        SCOPED_TRACE(name);
        const fs::path out
            = EditRenderer::exportMovie(source, edit, Codec::h264, {folder.path(), name, "mp4"}, {});
        const media::MovieInfo info = media::probe(out);
        EXPECT_LE(info.duration, edit.outputDuration() + 2 * kFrame);
        // Frame after frame, each a later one of the source.
        int previous = -1;
        media::FrameReader frames(out);
        // Stopping half a frame before the end keeps rounding in the repeated sum from asking for
        // a time after the last frame.
        for (double time = 0; time < info.duration - kFrame / 2; time += kFrame) {
            const std::optional<int> number
                = fixtures::readFrameNumber(frames.frameAt(time).value_or(QImage()));
            ASSERT_TRUE(number) << time;
            // Strictly greater, so a frozen or repeated picture fails; at speed 2 the numbers may
            // skip.
            EXPECT_GT(*number, previous) << "at " << time << " s";
            previous = *number;
        }
    }
    const fs::path gif
        = EditRenderer::exportGIF(source, EditDecision(length), {folder.path(), "gif", "gif"}, {});
    const fixtures::ShownGif shown = fixtures::readGif(gif);
    EXPECT_EQ(shown.pictures.size(), GIFPlan::times(length, 10, 30).size());
    int previous = -1;
    for (const QImage& picture : shown.pictures) {
        const std::optional<int> number = fixtures::readFrameNumber(picture);
        ASSERT_TRUE(number);
        EXPECT_GT(*number, previous);
        previous = *number;
    }
}

// Headers that claim another picture size than the pictures have: what decodes is exported.
TEST(Export, ThePicturesSizeHoldsOverTheHeaders)
{
    const Folder folder;
    const fs::path source = movie(folder, 1);
    fixtures::claimVideoSize(source, {16000, 16000});
    EditDecision sped(1);
    sped.setSpeed(2);
    const fs::path encoded
        = EditRenderer::exportMovie(source, sped, Codec::h264, {folder.path(), "sped", "mp4"}, {});
    EXPECT_EQ(media::probe(encoded).videoSize(), QSize(320, 240));
    // 0.2 s of output at speed 2 is 0.4 s of the source, which is frame 12.
    EXPECT_EQ(numberAt(encoded, 0.2), 12);
    const fs::path gif = EditRenderer::exportGIF(source, EditDecision(1), {folder.path(), "gif", "gif"}, {});
    const fixtures::ShownGif shown = fixtures::readGif(gif);
    ASSERT_FALSE(shown.pictures.empty());
    EXPECT_EQ(shown.pictures.front().size(), QSize(320, 240));
}

TEST(GifExport, WriteErrorsSayWhatFailed)
{
    const Folder folder;
    const fs::path source = movie(folder, 1, {});
    for (const auto& [readOnly, reason] :
        {std::pair(false, std::string("No space left on device")), {true, "Read-only file system"}}) {
        const ScratchFileSystem target(1 << 16, readOnly);
        if (!target.available())
            GTEST_SKIP() << "mounting a small file system needs root";
        // The filler leaves no room for the GIF. It cannot be written on the read-only system,
        // which needs none to fail.
        if (!readOnly)
            writeText(target.path() / "filler", std::string(1 << 16, 'f')); // as much as fits
        // Taken after the filler is written, so the comparison at the end sees only what the
        // export leaves.
        const std::set<std::string> before = namesIn(target.path());
        try {
            EditRenderer::exportGIF(source, EditDecision(1), {target.path(), "Movie", "gif"}, {});
            ADD_FAILURE() << "a GIF was written on " << reason;
        } catch (const media::MediaError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(namesIn(target.path()), before) << reason;
    }
}

TEST(MovieExport, FailureLeavesNothingBehind)
{
    const Folder folder;
    const fs::path source = movie(folder, 1);
    EditDecision sped(1);
    sped.setSpeed(2);
    // The unchanged edit and the one with another speed take the two ways of writing a movie, and
    // both must fail and name files alike.
    for (const EditDecision& edit : {EditDecision(1), sped}) {
        EXPECT_THROW(
            EditRenderer::exportMovie(source, edit, Codec::h264, {folder / "gone", "Movie", "mp4"}, {}),
            media::MediaError);
        EXPECT_FALSE(fs::exists(folder / "gone"));
        // A name that is taken stays as it was; the movie goes beside it.
        writeFile(folder / "Taken.mp4");
        const fs::path out
            = EditRenderer::exportMovie(source, edit, Codec::h264, {folder.path(), "Taken", "mp4"}, {});
        EXPECT_EQ(out, folder / "Taken 2.mp4");
        EXPECT_EQ(fs::file_size(folder / "Taken.mp4"), 5u);
        fs::remove(out);
        fs::remove(folder / "Taken.mp4");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// A stop ends every kind of export, whether asked for before it starts or while it writes, and
// leaves nothing in the folder: no movie, no hidden file being written.
TEST(Export, AStoppedExportLeavesNothingBehind)
{
    const Folder folder;
    const fs::path source = movie(folder, 2);
    EditDecision cut(2);
    cut.split(1);
    cut.deleteClip(cut.clips()[1].id);
    EditDecision sped(2);
    sped.setSpeed(2);
    struct Case {
        const char* name;
        std::function<fs::path(std::stop_source&)> run;
    };
    const media::Destination to {folder.path(), "Stopped", "mp4"};
    const Case cases[] = {
        {"copied cut, stopped before",
            [&](std::stop_source& stop) {
                stop.request_stop();
                return EditRenderer::exportMovie(source, cut, Codec::h264, to, {}, stop.get_token());
            }},
        {"encoded, stopped before",
            [&](std::stop_source& stop) {
                stop.request_stop();
                return EditRenderer::exportMovie(source, sped, Codec::h264, to, {}, stop.get_token());
            }},
        {"GIF, stopped after its first frame",
            [&](std::stop_source& stop) {
                // The progress callback asks for the stop after the first picture. 2 s at speed 2
                // make ten pictures, so nine are still to come and the export has to notice while
                // it is under way.
                return EditRenderer::exportGIF(
                    source, sped, {folder.path(), "Stopped", "gif"}, [&](double) { stop.request_stop(); },
                    stop.get_token());
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stop cannot be withdrawn once asked for, so each case needs a source of its own.
        std::stop_source stop;
        EXPECT_THROW(c.run(stop), media::MediaError);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    }
}

namespace {

// The mean difference of two pictures of one size, 0 to 255.
double difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Pictures of different size count as wholly different, the largest value, so they exceed both
    // limits used below.
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

// A movie whose track is turned for display is cropped as it is shown: the top half of the
// upright picture is what the preview shows and the export plays, upright.
TEST(MovieExport, ARotatedMovieIsCroppedAsShown)
{
    const Folder folder;
    for (const int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        fixtures::MovieSpec spec;
        spec.seconds = 1;
        spec.rotation = rotation;
        spec.busy = true;
        const fs::path source = folder / ("turned " + std::to_string(rotation) + ".mp4");
        fixtures::writeMovie(source, spec);
        // The stored picture is 320 by 240; a quarter turn swaps the sides and a half turn does
        // not.
        const QSize shown = rotation == 180 ? QSize(320, 240) : QSize(240, 320);
        const QImage upright = *media::frameAt(source, 0.5);
        ASSERT_EQ(upright.size(), shown);
        const QImage topHalf = upright.copy(0, 0, shown.width(), shown.height() / 2);

        EditDecision edit(1);
        // The crop counts in fractions of the upright picture, so at 240 by 320 it keeps 240 by
        // 160.
        edit.setCrop(Rect(0, 0, 1, 0.5));
        const EditRenderer::Built built = EditRenderer::build(source, edit);
        ASSERT_TRUE(built.videoComposition);
        EXPECT_EQ(built.videoComposition->renderSize, topHalf.size());
        media::CompositionReader reader(built.composition, built.videoComposition, std::nullopt);
        const std::optional<QImage> preview = reader.image(0.5);
        ASSERT_TRUE(preview);
        EXPECT_LT(difference(*preview, topHalf), 8);

        const fs::path out = EditRenderer::exportMovie(
            source, edit, Codec::h264, {folder.path(), "Cropped " + std::to_string(rotation), "mp4"}, {});
        const media::TrackInfo video = *media::probe(out).track(MediaType::video);
        EXPECT_EQ(video.displaySize(), topHalf.size());
        // Encoding loses some detail, so the export is held to a limit of 12, where the preview,
        // which is not encoded, is held to 8.
        EXPECT_LT(difference(media::frameAt(out, 0.5).value_or(QImage()), topHalf), 12);
    }
}
