/*
 * Joins parts written by the fixtures and checks the result by probing it and by reading its
 * pictures and sound back. The numbers drawn into the frames show which part a picture came from
 * and where it landed, and the tones do the same for the audio tracks. Failing joins are checked
 * for the message or error code and for an empty destination, which is why those go to a folder or
 * file system of their own.
 */
#include "MediaTestFolders.h"

#include "fixtures/MovieFixture.h"
#include "fixtures/Tone.h"
#include "platform/media/AudioReader.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieInfo.h"
#include "platform/media/MovieJoin.h"

#include <gtest/gtest.h>

using media::MediaError;
using media::MediaType;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;
// Length of one frame at 30 fps, used as the tolerance for durations and track starts.
constexpr double kFrame = 1.0 / 30;

// Measures one tone within a stretch given in seconds. From 0.1 to 1.9 means starting at sample
// 4800 and taking 86400 of them. The end is clamped to the samples present, but the start must lie
// within them, because the subtraction is unsigned.
double level(const std::vector<float>& samples, double from, double to, double frequency)
{
    const auto first = static_cast<size_t>(from * kRate);
    const auto count = std::min(samples.size(), static_cast<size_t>(to * kRate)) - first;
    return fixtures::toneLevel(std::span<const float>(samples).subspan(first, count), kRate, frequency);
}

} // namespace

TEST(MovieJoin, PartsPlayBackToBack)
{
    for (const bool fragmented : {false, true}) {
        SCOPED_TRACE(fragmented ? "fragmented parts" : "plain parts");
        const TestFolder folder;
        fixtures::MovieSpec spec;
        spec.fragmented = fragmented;
        spec.tones = {440, 1000};
        // Frame numbers run on across the parts: 60, 90 and 120 frames put the first number of the
        // second part at 60 and that of the third at 150, with 270 in all.
        const std::vector<fs::path> parts = writeParts(folder, {2, 3, 4}, spec);
        double sum = 0;
        for (const fs::path& part : parts)
            sum += media::probe(part).duration;

        const TestFolder movies;
        const fs::path joined = media::join(parts, {movies.path(), "Joined", "mp4"});

        EXPECT_EQ(joined, movies / "Joined.mp4");
        // The finished movie has to be the sole entry, so a temporary file left behind by the join
        // would fail here.
        EXPECT_EQ(namesIn(movies.path()), std::set<std::string> {"Joined.mp4"});
        const media::MovieInfo info = media::probe(joined);
        EXPECT_NEAR(info.duration, 9.0, kFrame);
        // The length is compared with the sum of the measured parts as well as with the nominal 9
        // s, so small errors at the joints may not add up to more than one frame.
        EXPECT_NEAR(info.duration, sum, kFrame);
        EXPECT_TRUE(info.playable);
        ASSERT_EQ(info.count(MediaType::video), 1);
        ASSERT_EQ(info.count(MediaType::audio), 2);
        EXPECT_EQ(info.track(MediaType::video)->frameCount, 270);
        EXPECT_EQ(info.track(MediaType::video)->codecTag, "avc1");

        media::FrameReader reader(joined);
        // frameAt gives the first frame at or after the time asked for. 1.99 s lies past frame 59
        // at 1.967 s and yields 60, from the next part; 8.99 s lies past the last frame, so that
        // one, 269, is returned.
        for (const auto& [seconds, number] :
            {std::pair {0.0, 0}, {1.99, 60}, {2.0, 60}, {4.99, 150}, {5.0, 150}, {7.5, 225}, {8.99, 269}})
            EXPECT_EQ(fixtures::readFrameNumber(reader.frameAt(seconds).value_or(QImage())), number)
                << seconds;

        const std::vector<float> system = media::readAudio(joined, 0);
        const std::vector<float> microphone = media::readAudio(joined, 1);
        EXPECT_NEAR(system.size() / double(kRate), 9.0, 0.05);
        // The parts meet at 2 s and 5 s. The windows keep 0.1 s away from the joints and from both
        // ends, so only the steady tone inside a part is measured.
        for (const auto& [from, to] : {std::pair {0.1, 1.9}, {2.1, 4.9}, {5.1, 8.9}}) {
            EXPECT_GT(level(system, from, to, 440), 0.8) << from;
            EXPECT_GT(level(microphone, from, to, 1000), 0.8) << from;
        }
        // The parts stay where they were; removing them is the caller's business.
        for (const fs::path& part : parts)
            EXPECT_TRUE(fs::exists(part));
    }
}

TEST(MovieJoin, KeepsTheHevcTag)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.codec = Codec::hevc;
    spec.tones = {440};
    // Parts and result share a folder here, which the join has to cope with as long as the names
    // differ.
    const fs::path joined = media::join(writeParts(folder, {1, 1}, spec), {folder.path(), "Joined", "mp4"});

    const media::MovieInfo info = media::probe(joined);
    EXPECT_EQ(info.track(MediaType::video)->codecTag, "hvc1");
    EXPECT_NEAR(info.duration, 2.0, kFrame);
    // Half a second into the second part is frame 30 + 15 = 45.
    EXPECT_EQ(fixtures::readFrameNumber(media::frameAt(joined, 1.5).value_or(QImage())), 45);
}

TEST(MovieJoin, TrackOfALaterPartIsEmptyBeforeIt)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 2;
    spec.tones = {440};
    fixtures::writeMovie(folder / "first.mp4", spec);
    spec.tones = {440, 1000};
    // The first part has frames 0 to 59, so the second goes on at 60. The spec is reused, and the
    // changes must come after the first movie has been written.
    spec.firstFrame = 60;
    fixtures::writeMovie(folder / "second.mp4", spec);

    const fs::path joined
        = media::join({folder / "first.mp4", folder / "second.mp4"}, {folder.path(), "Joined", "mp4"});

    const media::MovieInfo info = media::probe(joined);
    EXPECT_NEAR(info.duration, 4.0, kFrame);
    ASSERT_EQ(info.count(MediaType::audio), 2);
    EXPECT_NEAR(info.track(MediaType::audio, 1)->start, 2.0, kFrame);
    // Sample positions count from the start of the movie, not of the track: the two seconds before
    // the track begins are read back as silence, and its tone is found from 2 s on.
    const std::vector<float> second = media::readAudio(joined, 1);
    EXPECT_LT(level(second, 0.1, 1.9, 1000), 0.01);
    EXPECT_GT(level(second, 2.1, 3.9, 1000), 0.8);
    const std::vector<float> first = media::readAudio(joined, 0);
    EXPECT_GT(level(first, 0.1, 1.9, 440), 0.8);
    EXPECT_GT(level(first, 2.1, 3.9, 440), 0.8);
}

// Each case copies the base spec and changes one property right after it is pushed, so a refusal
// can have only that one reason.
TEST(MovieJoin, PartsThatCannotShareATrackFailAndLeaveNothing)
{
    struct Case {
        const char* name;
        fixtures::MovieSpec other;
        const char* why;
    };
    fixtures::MovieSpec base;
    base.tones = {440};
    std::vector<Case> cases;
    cases.push_back({"other size", base, "its video is 640×480, not 320×240"});
    cases.back().other.size = QSize(640, 480);
    cases.push_back({"other codec", base, "its video is hevc, not h264"});
    cases.back().other.codec = Codec::hevc;
    cases.push_back({"other frame rate", base, "its video was encoded with other settings"});
    cases.back().other.fps = 60;
    cases.push_back({"turned", base, "its video is turned differently"});
    cases.back().other.rotation = 90;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        fixtures::writeMovie(folder / "first.mp4", base);
        fixtures::writeMovie(folder / "second.mp4", c.other);
        const TestFolder movies;
        try {
            media::join({folder / "first.mp4", folder / "second.mp4"}, {movies.path(), "Joined", "mp4"});
            ADD_FAILURE() << "joined";
        } catch (const MediaError& error) {
            // The message must give the reason and name the part that does not fit. The first part
            // sets the standard, so it is the second that gets blamed.
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("second.mp4"), std::string::npos) << error.what();
        }
        EXPECT_TRUE(namesIn(movies.path()).empty());
    }
}

TEST(MovieJoin, TakenNameMovesOnToTheNext)
{
    const TestFolder folder;
    const std::vector<fs::path> parts = writeParts(folder, {1, 1}, {});
    writeText(folder / "Joined.mp4", "an older movie");

    // A taken name is enough to move on; the older file is not even a movie, and it must keep its
    // contents.
    EXPECT_EQ(media::join(parts, {folder.path(), "Joined", "mp4"}), folder / "Joined 2.mp4");
    EXPECT_EQ(readText(folder / "Joined.mp4"), "an older movie");
    EXPECT_NEAR(media::probe(folder / "Joined 2.mp4").duration, 2.0, kFrame);
}

TEST(MovieJoin, FullDiskFailsAndLeavesNothing)
{
    const ScratchFileSystem tiny(64 << 10);
    if (!tiny.available())
        GTEST_SKIP() << "mounting a small file system needs root";
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.busy = true;
    const std::vector<fs::path> parts = writeParts(folder, {2, 2}, spec);
    // The parts together must exceed the 65536 bytes of the file system, otherwise the join could
    // succeed and the test would prove nothing.
    ASSERT_GT(fs::file_size(parts[0]) + fs::file_size(parts[1]), 64u << 10);

    try {
        media::join(parts, {tiny.path(), "Joined", "mp4"});
        FAIL() << "joined into a full disk";
    } catch (const MediaError& error) {
        // The code is a negated errno value, so the cause stays recognizable to callers and is not
        // reduced to a general write error.
        EXPECT_EQ(error.code(), -ENOSPC) << error.what();
    }
    EXPECT_TRUE(namesIn(tiny.path()).empty());
}
