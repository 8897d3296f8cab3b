#include "MediaTestFolders.h"

#include "fixtures/MovieFixture.h"
#include "fixtures/Played.h"
#include "fixtures/Tone.h"
#include "platform/media/CompositionReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieWriter.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <QTransform>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Every track over its own time range, at speed 1 (or `speed`).
media::Composition wholeMovie(const fs::path& movie, double speed = 1)
{
    const media::MovieInfo info = media::probe(movie, media::Container::movie, false);
    media::Composition composition;
    composition.source = movie;
    const std::int64_t length = media::ticks(info.duration);
    for (const media::MediaType type : {media::MediaType::video, media::MediaType::audio}) {
        for (const media::TrackInfo& track : info.tracks) {
            if (track.type != type)
                continue;
            const std::int64_t start = media::ticks(track.start);
            const std::int64_t end = std::min(length, media::ticks(track.start + track.duration));
            std::vector<media::Segment> segments;
            if (end > start)
                segments.push_back({start, end - start, start});
            composition.tracks.push_back({type, track.index, track.rotation, track.mirrored, segments});
        }
    }
    composition.unscaledDuration = length;
    composition.scaledDuration = std::llround(static_cast<double>(length) / speed);
    return composition;
}

std::optional<int> numberAt(media::CompositionReader& reader, double t)
{
    const std::optional<QImage> image = reader.image(t);
    return image ? fixtures::readFrameNumber(*image) : std::nullopt;
}

class CompositionReaderTest : public ::testing::Test {
protected:
    // Our numbered movie: 2 s at 30 fps, frames 0 … 59.
    fs::path ours(fixtures::MovieSpec spec = {})
    {
        const fs::path movie = m_folder / ("ours" + std::to_string(m_made++) + ".mp4");
        if (spec.seconds == 1.0)
            spec.seconds = 2;
        fixtures::writeMovie(movie, spec);
        return movie;
    }

    fs::path ffmpeg(const std::string& name, const std::string& arguments)
    {
        const fs::path out = m_folder / name;
        const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    TestFolder m_folder;
    int m_made = 0;
};

} // namespace

TEST_F(CompositionReaderTest, ShowsTheLastFrameAtOrBeforeEachTimeInAnyOrder)
{
    const fs::path numbered = ours();
    const std::string input = "-i '" + numbered.string() + "' ";
    struct Case {
        const char* label;
        fs::path movie;
    };
    const Case cases[] = {
        {"ours", numbered},
        {"B-frames", ffmpeg("bframes.mp4", input + "-c:v libx264 -preset medium -bf 3 -g 12 -crf 18")},
        {"B-frames, one group of pictures",
            ffmpeg("bframes-long.mp4", input + "-c:v libx264 -preset medium -bf 3 -g 60 -crf 18")},
        {"HEVC",
            ffmpeg(
                "hevc.mp4", input + "-c:v libx265 -preset ultrafast -x265-params log-level=error -crf 18")},
    };
    // Forward inside a group of pictures, back, far ahead, on frame edges, past the end.
    const std::vector<std::pair<double, int>> shown
        = {{0, 0}, {0.5, 15}, {0.51, 15}, {0.532, 15}, {0.534, 16}, {0.2, 6}, {1.9, 57}, {0.45, 13},
            {1.999, 59}, {5, 59}, {-1, 0}, {NAN, 0}, {1.0, 30}, {1.02, 30}};
    for (const Case& c : cases) {
        for (const bool threads : {false, true}) {
            media::CompositionReader reader(
                wholeMovie(c.movie), std::nullopt, std::nullopt, {.audio = false, .throughput = threads});
            for (const auto& [t, number] : shown)
                EXPECT_EQ(numberAt(reader, t), number)
                    << c.label << " at " << t << (threads ? " threaded" : "");
        }
        media::CompositionReader reader(wholeMovie(c.movie), std::nullopt, std::nullopt);
        // Straight through, as an export takes them.
        const std::vector<double> times = reader.frameTimes();
        ASSERT_EQ(times.size(), 60u) << c.label;
        for (size_t k = 0; k < times.size(); ++k) {
            const std::optional<media::VideoFrame> frame = reader.frame(times[k]);
            ASSERT_TRUE(frame) << c.label;
            EXPECT_EQ(fixtures::readFrameNumber(frame->toImage()), static_cast<int>(k)) << c.label;
        }
    }
}

TEST_F(CompositionReaderTest, VariableFrameRatesRotationAndOddSizes)
{
    const fs::path numbered = ours();
    const std::string input = "-i '" + numbered.string() + "' ";
    // 30 fps for the first second, then every other frame.
    const fs::path vfr = ffmpeg("vfr.mp4",
        input
            + "-vf \"select='lt(n\\,30)+not(mod(n\\,2))'\" -vsync vfr -c:v libx264 -preset ultrafast -crf "
              "18");
    media::CompositionReader variable(wholeMovie(vfr), std::nullopt, std::nullopt);
    for (const auto& [t, number] :
        std::vector<std::pair<double, int>> {{0.9, 27}, {1.52, 44}, {1.54, 46}, {1.59, 46}, {1.4, 42}})
        EXPECT_EQ(numberAt(variable, t), number) << "VFR at " << t;

    fixtures::MovieSpec turned;
    turned.rotation = 90;
    media::CompositionReader upright(wholeMovie(ours(turned)), std::nullopt, std::nullopt);
    EXPECT_EQ(upright.imageSize(), QSize(240, 320));
    EXPECT_EQ(upright.rotation(), 90);
    EXPECT_EQ(upright.frameSize(), QSize(320, 240));
    // Turned back by hand it reads again: the picture came upright.
    EXPECT_EQ(fixtures::readFrameNumber(upright.image(0.5)->transformed(QTransform().rotate(-90))), 15);

    const fs::path odd
        = ffmpeg("odd.mp4", input + "-vf scale=321:241 -c:v libx264 -pix_fmt yuv444p -preset ultrafast");
    media::CompositionReader oddReader(wholeMovie(odd), std::nullopt, std::nullopt);
    EXPECT_EQ(oddReader.imageSize(), QSize(321, 241));
    const std::optional<media::VideoFrame> frame = oddReader.frame(1);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(321, 241));
    EXPECT_EQ(fixtures::readFrameNumber(frame->toImage()), 30);
}

TEST_F(CompositionReaderTest, SoundOfOtherRatesAndLayoutsBecomesStereoAt48kHz)
{
    struct Case {
        const char* label;
        std::string audio;
    };
    const Case cases[] = {
        {"44.1 kHz mono", "-ac 1 -ar 44100"},
        {"5.1", "-ac 6 -ar 48000"},
        {"22.05 kHz stereo", "-ac 2 -ar 22050"},
    };
    for (const Case& c : cases) {
        const fs::path movie = ffmpeg(std::string(c.label) + ".mp4",
            "-f lavfi -i testsrc=size=160x120:rate=30:duration=1.5 -f lavfi -i "
            "sine=frequency=440:duration=1.5 "
            "-c:v libx264 -preset ultrafast -c:a aac "
                + c.audio);
        media::CompositionReader reader(wholeMovie(movie), std::nullopt, std::nullopt);
        const std::vector<float> sound = fixtures::playedLeft(reader);
        EXPECT_NEAR(static_cast<double>(sound.size()), reader.duration() * 48000, 1) << c.label;
        const std::span<const float> middle = std::span<const float>(sound).subspan(12000, 48000);
        EXPECT_GT(fixtures::toneLevel(middle, 48000, 440), 0.8) << c.label;
    }

    // No sound at all: silence as long as the movie.
    const fs::path silent = ours();
    media::CompositionReader reader(wholeMovie(silent), std::nullopt, std::nullopt);
    const std::vector<float> sound = fixtures::playedLeft(reader);
    EXPECT_EQ(sound.size(), 96000u);
    EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](float s) { return s == 0; }));
}

TEST_F(CompositionReaderTest, SeekingTheSoundStartsThereExactly)
{
    fixtures::MovieSpec spec;
    spec.tones = {440};
    media::CompositionReader reader(wholeMovie(ours(spec)), std::nullopt, std::nullopt);
    std::vector<float> block(2 * 4800);
    reader.seekAudio(1.5);
    EXPECT_DOUBLE_EQ(reader.audioTime(), 1.5);
    std::int64_t rest = 0;
    while (const std::int64_t frames = reader.readAudio(block))
        rest += frames;
    EXPECT_EQ(rest, std::llround(reader.duration() * 48000) - 72000);
    EXPECT_EQ(reader.readAudio(block), 0);
    // A jump back then gives the tone from its start.
    reader.seekAudio(0.2);
    reader.readAudio(block);
    std::vector<float> left;
    for (size_t i = 0; i < block.size(); i += 2)
        left.push_back(block[i]);
    EXPECT_GT(fixtures::toneLevel(left, 48000, 440), 0.8);
    EXPECT_EQ(std::llround(reader.audioTime() * 48000), std::llround(0.3 * 48000));
}

TEST_F(CompositionReaderTest, ShortBrokenAndDisguisedFilesGiveWhatTheyHoldOrAClearError)
{
    const fs::path tiny
        = ffmpeg("tiny.mp4", "-f lavfi -i testsrc=size=160x120:rate=30:duration=0.05 -c:v libx264");
    media::CompositionReader shortReader(wholeMovie(tiny), std::nullopt, std::nullopt);
    EXPECT_LT(shortReader.duration(), 0.1);
    EXPECT_TRUE(shortReader.image(0));
    EXPECT_TRUE(shortReader.image(shortReader.duration()));

    // Cut short in its last second: the frames before the cut still show.
    fixtures::MovieSpec fragmented;
    fragmented.fragmented = true;
    fragmented.tones = {440};
    const fs::path whole = ours(fragmented);
    const fs::path cut = m_folder / "cut.mp4";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) * 3 / 4);
    media::CompositionReader cutReader(wholeMovie(cut), std::nullopt, std::nullopt);
    EXPECT_EQ(numberAt(cutReader, 0.5), 15);
    EXPECT_TRUE(cutReader.image(cutReader.duration()));

    for (const std::string& script : {"ffconcat version 1.0\nfile '" + whole.string() + "'\n",
             "#EXTM3U\n#EXTINF:2,\n" + whole.string() + "\n"}) {
        const fs::path disguised = m_folder / "disguised.mp4";
        writeText(disguised, script);
        media::Composition composition;
        composition.source = disguised;
        composition.tracks.push_back({media::MediaType::video, 0, 0, false, {{0, 1200, 0}}});
        composition.unscaledDuration = composition.scaledDuration = 1200;
        EXPECT_THROW(media::CompositionReader(composition, std::nullopt, std::nullopt), media::MediaError);
        EXPECT_THROW(media::probe(disguised), media::MediaError);
    }
}

TEST_F(CompositionReaderTest, FramesGoToTheEncoderAsTheyAre)
{
    const fs::path source = ours();
    media::CompositionReader reader(wholeMovie(source), std::nullopt, std::nullopt);
    const fs::path copy = m_folder / "copy.mp4";
    media::MovieSettings settings;
    settings.size = reader.frameSize();
    settings.preset = "ultrafast";
    media::MovieWriter writer(copy, settings);
    const std::vector<double> times = reader.frameTimes();
    for (size_t k = 0; k < times.size(); ++k)
        EXPECT_TRUE(writer.writeVideo(*reader.frame(times[k]), static_cast<std::int64_t>(k)));
    writer.finish();
    media::CompositionReader back(wholeMovie(copy), std::nullopt, std::nullopt);
    for (const auto& [t, number] : std::vector<std::pair<double, int>> {{0, 0}, {0.5, 15}, {1.98, 59}})
        EXPECT_EQ(numberAt(back, t), number) << t;
}

TEST_F(CompositionReaderTest, LatestTargetKeepsOnlyTheNewestRequest)
{
    media::LatestTarget target;
    EXPECT_FALSE(target.take());
    target.set(1);
    target.set(2.5);
    EXPECT_EQ(target.take(), 2.5);
    EXPECT_FALSE(target.take());
    target.set(3);
    EXPECT_EQ(target.wait(), 3);
    std::thread stopper([&] { target.stop(); });
    EXPECT_FALSE(target.wait());
    stopper.join();
}

TEST_F(CompositionReaderTest, AScrubOnTheReadersThreadEndsOnTheLatestTarget)
{
    media::CompositionReader reader(wholeMovie(ours()), std::nullopt, std::nullopt, {.audio = false});
    media::LatestTarget target;
    std::mutex mutex;
    std::vector<std::pair<double, int>> shown;
    std::thread worker([&] {
        while (const std::optional<double> t = target.wait()) {
            const std::optional<int> number = numberAt(reader, *t);
            const std::lock_guard lock(mutex);
            shown.emplace_back(*t, number.value_or(-1));
        }
    });
    for (int i = 0; i < 200; ++i)
        target.set(0.01 * (i % 190));
    target.set(1.5);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            const std::lock_guard lock(mutex);
            if (!shown.empty() && shown.back().first == 1.5)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    target.stop();
    worker.join();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (std::pair<double, int> {1.5, 45}));
    // Superseded targets were dropped, not queued.
    EXPECT_LT(shown.size(), 201u);
    for (const auto& [t, number] : shown)
        EXPECT_EQ(number, static_cast<int>(std::floor(t * 30 + 1e-9))) << t;
}

// Damaged copies of real movies: each is refused with MediaError or gives what it can, and
// none crashes, reads outside a buffer (in the sanitizer build) or hangs.
TEST_F(CompositionReaderTest, DamagedMoviesNeverCrash)
{
    fixtures::MovieSpec spec;
    spec.seconds = 0.5;
    spec.tones = {440, 880};
    const std::vector<fs::path> originals = {ours(spec),
        ffmpeg("fuzz-b.mp4",
            "-f lavfi -i testsrc=size=96x64:rate=30:duration=0.5 -f lavfi -i sine=frequency=440:duration=0.5 "
            "-c:v libx264 -bf 2 -g 6 -c:a aac -ac 1 -ar 44100"),
        ffmpeg("fuzz-h.mp4",
            "-f lavfi -i testsrc=size=96x64:rate=25:duration=0.5 -c:v libx265 -x265-params log-level=error")};
    std::mt19937 random(20261219);
    int opened = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        const fs::path& original = originals[static_cast<size_t>(round) % originals.size()];
        std::ifstream in(original, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (round % 3 == 0) {
            bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(random));
        } else {
            const int flips = std::uniform_int_distribution<int>(1, 12)(random);
            for (int i = 0; i < flips; ++i) {
                const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
                bytes[at]
                    = static_cast<char>(bytes[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(random)));
            }
        }
        const fs::path damaged = m_folder / "damaged.mp4";
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
        try {
            media::probe(damaged);
            media::Composition composition = wholeMovie(damaged, round % 2 ? 1.0 : 2.0);
            media::CompositionReader reader(composition, std::nullopt, std::nullopt);
            for (const double t : {0.3, 0.0, 0.45, 0.1})
                reader.image(t, QSize(64, 64));
            fixtures::playedLeft(reader);
            ++opened;
        } catch (const media::MediaError&) {
            ++refused;
        }
    }
    EXPECT_EQ(opened + refused, 300);
    EXPECT_GT(opened, 0);
}
