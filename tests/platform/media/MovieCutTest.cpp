#include "MediaTestFolders.h"

#include "fixtures/MovieFixture.h"
#include "fixtures/Remade.h"
#include "fixtures/Shown.h"
#include "platform/media/AudioReader.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieCut.h"
#include "platform/media/MovieInfo.h"
#include "platform/media/MovieJoin.h"

#include <gtest/gtest.h>

using fixtures::Player;
using media::MediaError;
using media::MediaType;
using media::Span;
namespace fs = std::filesystem;

namespace {

constexpr int kFps = 30;
constexpr double kFrame = 1.0 / kFps;
// An AAC frame at 48 kHz, the most an audio edit moves to meet a frame boundary.
constexpr double kAudioFrame = 1024.0 / 48000;

double lengthOf(const std::vector<Span>& spans)
{
    double sum = 0;
    for (const Span& span : spans)
        sum += span.end - span.start;
    return sum;
}

// The frame numbers the spans keep, span by span.
using Kept = std::vector<std::vector<int>>;

// The end is exclusive: 0.5 to 1.2 s gives frames 15 to 35. Both ends are rounded because a
// product such as 1.2 * 30 need not come out as a whole number.
Kept keptNumbers(const std::vector<Span>& spans, int first = 0)
{
    Kept kept;
    for (const Span& span : spans) {
        kept.emplace_back();
        for (long k = std::lround(span.start * kFps); k < std::lround(span.end * kFps); ++k)
            kept.back().push_back(first + static_cast<int>(k));
    }
    return kept;
}

// The type of the box after the file type box: "moov" when the index is at the front.
std::string secondBox(const fs::path& movie)
{
    const std::string head = readText(movie).substr(0, 4096);
    const auto size
        = static_cast<size_t>(static_cast<unsigned char>(head[2]) << 8 | static_cast<unsigned char>(head[3]));
    // A box starts with four bytes of size, highest first, then four of type. Only the low two
    // size bytes are read, enough for a box below 64 KiB. After a 32-byte "ftyp" box the next type
    // is at byte 36. Any other start gives an empty string.
    return head.size() >= size + 8 && head.substr(4, 4) == "ftyp" ? head.substr(size + 4, 4) : "";
}

// What every player shows of a movie: the frames kept, in order, and nothing else stored.
void expectShown(const fs::path& movie, const std::vector<int>& expected)
{
    for (const Player player : {Player::ffmpeg, Player::ffmpegIgnoringEdits, Player::gstreamer}) {
        if (const auto numbers = fixtures::shownNumbers(player, movie)) {
            EXPECT_EQ(*numbers, expected) << fixtures::nameOf(player);
        }
    }
}

std::vector<int> flat(const Kept& kept)
{
    std::vector<int> all;
    for (const std::vector<int>& numbers : kept)
        all.insert(all.end(), numbers.begin(), numbers.end());
    return all;
}

void expectCut(const fs::path& source, const std::vector<Span>& spans, const Kept& kept)
{
    const TestFolder out;
    ASSERT_TRUE(media::canCut(source, spans));
    const fs::path movie = media::cut(source, spans, {out.path(), "Cut", "mp4"});

    EXPECT_EQ(movie, out / "Cut.mp4");
    EXPECT_EQ(namesIn(out.path()), std::set<std::string> {"Cut.mp4"});
    EXPECT_EQ(secondBox(movie), "moov");
    EXPECT_TRUE(media::keepsSamplesOf(movie, source)) << "copied samples are the source's own";
    const media::MovieInfo info = media::probe(movie);
    EXPECT_TRUE(info.playable);
    EXPECT_NEAR(info.duration, lengthOf(spans), kFrame);
    if (const media::TrackInfo* audio = info.track(MediaType::audio)) {
        EXPECT_NEAR(audio->duration, lengthOf(spans), kAudioFrame / 2 + 1e-3);
    }
    expectShown(movie, flat(kept));
    // Our own reader seeks to each span's first frame.
    media::FrameReader reader(movie);
    double start = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(fixtures::readFrameNumber(reader.frameAt(start).value_or(QImage())), kept[i].front())
            << "span from " << spans[i].start;
        start += spans[i].end - spans[i].start;
    }
}

const std::vector<Span> kThreeSpans {{0.5, 1.2}, {2.0, 2.5}, {3.1, 3.9}};

// A 4-second numbered movie with a tone.
fs::path fourSeconds(const TestFolder& folder)
{
    // Four seconds at 30 fps are frames 0 to 119, so spans must end by 4.0.
    fixtures::MovieSpec spec;
    spec.seconds = 4;
    spec.tones = {440};
    fixtures::writeMovie(folder / "movie.mp4", spec);
    return folder / "movie.mp4";
}

} // namespace

TEST(MovieCut, EveryPlayerShowsExactlyTheFramesOfEachSpan)
{
    const TestFolder folder;
    // 10 s with the recorder's own settings (key frames at 0 and 8.33 s, High profile) and as
    // the fixtures are made (Constrained Baseline).
    struct Source {
        const char* name;
        std::string preset;
    };
    // And the first made again with B-frames by the ffmpeg command.
    const double key = 250.0 / kFps;
    struct Case {
        const char* name;
        std::vector<Span> spans;
    };
    const std::vector<Case> cases {
        {"one span from the start", {{0, 2.0}}},
        {"one span between key frames", {{1.0, 3.0}}},
        {"two spans, the second across a key frame", {{0.5, 1.5}, {7.5, 9.0}}},
        {"three spans, one on a key frame", {{0.2, 0.9}, {3.0, 4.0}, {key, 9.5}}},
        {"spans sharing a group of pictures", {{1.1, 1.3}, {1.5, 1.7}}},
        {"one frame between key frames", {{2.0, 2.0 + kFrame}}},
        {"to the end", {{9.0, 10.0}}},
    };
    std::vector<fs::path> movies;
    for (const Source& source : {Source {"recorder", ""}, Source {"fixture", "ultrafast"}}) {
        fixtures::MovieSpec spec;
        spec.seconds = 10;
        spec.tones = {440, 1000};
        spec.preset = source.preset;
        movies.push_back(folder / (std::string(source.name) + ".mp4"));
        fixtures::writeMovie(movies.back(), spec);
    }
    // B-frames, key frames every 1.5 s.
    if (const std::optional<fs::path> bframes = fixtures::withBFrames(movies.front(), folder / "bframes.mp4"))
        movies.push_back(*bframes);
    for (const fs::path& movie : movies) {
        for (const Case& test : cases) {
            SCOPED_TRACE(movie.filename().string() + ": " + test.name);
            expectCut(movie, test.spans, keptNumbers(test.spans));
        }
    }
}

// The length still follows the times asked for, 0.49 + 0.195 = 0.685 s, to within a frame. The
// pictures begin with the frames those times fall into: 15 to 29, then 45 to 50.
TEST(MovieCut, SpanStartingInsideAFrameShowsThatFrameWhole)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 2;
    fixtures::writeMovie(folder / "movie.mp4", spec);

    // 0.51 s falls inside frame 15, 1.505 s inside frame 45.
    expectCut(folder / "movie.mp4", {{0.51, 1.0}, {1.505, 1.7}}, keptNumbers({{0.5, 1.0}, {1.5, 1.7}}));
}

// HEVC has no encoder to bridge with: spans on key frames are copied as they are (and stay
// hvc1), and cut() refuses spans starting between key frames rather than leave cut frames in.
TEST(MovieCut, HevcIsCopiedOnKeyFramesOnly)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.codec = Codec::hevc;
    spec.seconds = 2;
    spec.tones = {440};
    const fs::path movie = folder / "movie.mp4";
    fixtures::writeMovie(movie, spec);

    const std::vector<Span> onKeyFrames {{0, 0.7}};
    expectCut(movie, onKeyFrames, keptNumbers(onKeyFrames));
    const fs::path cut = media::cut(movie, onKeyFrames, {folder.path(), "Cut", "mp4"});
    EXPECT_EQ(media::probe(cut).track(MediaType::video)->codecTag, "hvc1");

    for (const std::vector<Span>& spans : {std::vector<Span> {{0.2, 0.7}}, {{0, 0.7}, {1.3, 1.6}}}) {
        const TestFolder out;
        EXPECT_FALSE(media::canCut(movie, spans));
        EXPECT_THROW(media::cut(movie, spans, {out.path(), "Cut", "mp4"}), MediaError);
        EXPECT_TRUE(namesIn(out.path()).empty());
    }
}

// Recordings' video often ends a little before their sound: a span up to the end of the sound
// keeps the video it has and the sound to its end.
TEST(MovieCut, VideoEndingBeforeTheSoundEndsItsLastSpan)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 2;
    fixtures::writeMovie(folder / "video.mp4", spec);
    if (!fixtures::withSound(
            folder / "video.mp4", "sine=frequency=440:sample_rate=48000:duration=3", folder / "movie.mp4"))
        GTEST_SKIP() << "the ffmpeg command makes the movie";
    const std::vector<Span> spans {{0.2, 0.5}, {1.5, 3.0}};

    ASSERT_TRUE(media::canCut(folder / "movie.mp4", spans));
    const fs::path cut = media::cut(folder / "movie.mp4", spans, {folder.path(), "Cut", "mp4"});

    const media::MovieInfo info = media::probe(cut);
    EXPECT_NEAR(info.track(MediaType::video)->duration, 0.8, kFrame);
    EXPECT_NEAR(info.track(MediaType::audio)->duration, 1.8, kAudioFrame);
    expectShown(cut, flat(keptNumbers({{0.2, 0.5}, {1.5, 2.0}})));
}

// The sound of each span starts where its pictures do, within an audio frame, however many
// joins came before: a beep every half second lands where its moment of the source does.
TEST(MovieCut, SoundStaysWithThePicturesAtEveryJoin)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 10;
    fixtures::writeMovie(folder / "video.mp4", spec);
    if (!fixtures::withSound(folder / "video.mp4",
            "aevalsrc='if(lt(mod(t,0.5),0.03),0.8*sin(2*PI*1000*t),0)':s=48000:d=10", folder / "movie.mp4"))
        GTEST_SKIP() << "the ffmpeg command makes the movie";
    // Spans of 29 frames, 45.3 audio frames each: a span that kept whole audio frames of its own
    // would bring the sound 0.3 frames earlier at every join. None ends in a beep.
    std::vector<Span> spans;
    for (const double at : {0.7, 2.2, 3.9, 5.3, 7.1, 8.4})
        spans.push_back({at, at + 29 * kFrame});

    const fs::path cut = media::cut(folder / "movie.mp4", spans, {folder.path(), "Cut", "mp4"});

    std::vector<double> expected; // the beeps' output times
    double start = 0;
    for (const Span& span : spans) {
        for (double beep = std::ceil(span.start * 2) / 2; beep < span.end - 0.05; beep += 0.5)
            expected.push_back(start + beep - span.start);
        start += span.end - span.start;
    }
    const std::vector<float> sound = media::readAudio(cut, 0);
    std::vector<double> heard; // onsets after a quiet tenth of a second
    size_t quiet = 0;
    for (size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(sound[i]) > 0.2f) {
            if (quiet >= 4800)
                heard.push_back(static_cast<double>(i) / 48000);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_NEAR(heard[i], expected[i], kAudioFrame) << "beep " << i;
}

TEST(MovieCut, JoinedRecording)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.fragmented = true;
    spec.tones = {440, 1000};
    // The parts hold frames 0 to 44, 45 to 74 and 75 to 134.
    const std::vector<fs::path> parts = writeParts(folder, {1.5, 1.0, 2.0}, spec);
    const fs::path joined = media::join(parts, {folder.path(), "Joined", "mp4"});

    // Each part starts where the one before it ends, audio included, so frames begin where
    // their part does: each span starts a quarter frame after a frame's start and ends half a
    // frame after one.
    std::vector<double> partStarts {0};
    // Measured from the parts, because a part's audio can make it last longer than its frames
    // alone would.
    for (const fs::path& part : parts)
        partStarts.push_back(partStarts.back() + media::probe(part).duration);
    const std::vector<int> firstFrames {0, 45, 75};
    auto frameStart = [&](int number) {
        size_t part = 0;
        // Finds the last part whose first number is not above `number`. Frame 60 belongs to the
        // second part, 15 frames after its start.
        while (part + 1 < firstFrames.size() && number >= firstFrames[part + 1])
            ++part;
        return partStarts[part] + (number - firstFrames[part]) * kFrame;
    };
    std::vector<Span> spans;
    Kept kept;
    // Here the last number is included. The middle span runs across a join: frame 75 is the first
    // of the third part.
    for (const auto& [first, last] : {std::pair {15, 36}, {60, 75}, {93, 117}}) {
        spans.push_back({frameStart(first) + kFrame / 4, frameStart(last) + kFrame / 2});
        kept.emplace_back();
        for (int number = first; number <= last; ++number)
            kept.back().push_back(number);
    }
    expectCut(joined, spans, kept);
    // The two tones are still separate audio tracks after the join.
    EXPECT_EQ(media::probe(joined).count(MediaType::audio), 2);
}

TEST(MovieCut, CutOfACut)
{
    const TestFolder folder;
    fourSeconds(folder);
    const fs::path first = media::cut(folder / "movie.mp4", kThreeSpans, {folder.path(), "First", "mp4"});

    // The first cut shows frames 15–35, 60–74, 93–116 one after the other.
    std::vector<int> shown;
    for (const std::vector<int>& numbers : keptNumbers(kThreeSpans))
        shown.insert(shown.end(), numbers.begin(), numbers.end());
    // These times count in the first cut, which lasts 2 s. The first span takes its positions 9 to
    // 26 and crosses the joint at position 21, where frame 35 is followed by frame 60.
    const std::vector<Span> again {{0.3, 0.9}, {1.5, 1.9}};
    // keptNumbers gives positions in the first cut; the loop turns them into the source's numbers,
    // so position 9 becomes frame 24 and position 26 becomes frame 65.
    Kept expected = keptNumbers(again);
    for (std::vector<int>& numbers : expected) {
        for (int& number : numbers)
            number = shown[static_cast<size_t>(number)];
    }
    expectCut(first, again, expected);
}

TEST(MovieCut, FailureLeavesNothingUnderTheName)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 3;
    spec.busy = true;
    spec.tones = {440};
    fixtures::writeMovie(folder / "movie.mp4", spec);

    // The two seconds kept below must take more than 64 KiB, or the cut would fit and nothing
    // would be thrown.
    const ScratchFileSystem tiny(64 << 10);
    const ScratchFileSystem readOnly(1 << 20, true);
    if (!tiny.available() || !readOnly.available())
        GTEST_SKIP() << "mounting a small file system needs root";
    // One disk fails while the data is written, the other as soon as a file is made; neither may
    // keep a name.
    for (const fs::path& place : {tiny.path(), readOnly.path()}) {
        EXPECT_THROW(media::cut(folder / "movie.mp4", {{0.5, 2.5}}, {place, "Cut", "mp4"}), MediaError);
        EXPECT_TRUE(namesIn(place).empty());
    }
}

TEST(MovieCut, WhatCannotBeCut)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.fragmented = true;
    fixtures::writeMovie(folder / "fragments.mp4", spec);
    writeText(folder / "text.mp4", "not a movie");

    EXPECT_FALSE(media::canCut(folder / "fragments.mp4", {{0, 0.5}}));
    EXPECT_FALSE(media::canCut(folder / "text.mp4", {{0, 0.5}}));
    EXPECT_THROW(media::cut(folder / "fragments.mp4", {{0, 0.5}}, {folder.path(), "Cut", "mp4"}), MediaError);
    EXPECT_THROW(media::cut(folder / "text.mp4", {{0, 0.5}}, {folder.path(), "Cut", "mp4"}), MediaError);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string> {"fragments.mp4", "text.mp4"}));
}
