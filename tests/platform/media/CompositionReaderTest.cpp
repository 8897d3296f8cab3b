/*
 * Tests reading a composition back as pictures, encoder frames and sound, against movies whose
 * right answer is known. The fixture writes numbered movies or has the ffmpeg program make them,
 * wholeMovie turns a file into a composition, and numberAt reads the number drawn in the picture
 * shown at a time. At 30 fps the expected number is the time multiplied by 30, rounded down and
 * held between the first and last frame. Colours are compared with ffmpeg's own decoding, and
 * sound by its length and the strength of its tones. The last tests cover broken files, handing
 * frames to the writer, and scrubbing from a second thread.
 */
#include "MediaTestFolders.h"

#include "fixtures/MovieFixture.h"
#include "fixtures/Played.h"
#include "fixtures/Tone.h"
#include "platform/media/CompositionReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieCut.h"
#include "platform/media/MovieWriter.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <QColor>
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
    // Going by type first puts the video tracks ahead of the audio tracks, whatever their order in
    // the file.
    for (const media::MediaType type : {media::MediaType::video, media::MediaType::audio}) {
        for (const media::TrackInfo& track : info.tracks) {
            if (track.type != type)
                continue;
            const std::int64_t start = media::ticks(track.start);
            // A track may run past the movie's end, so its end is clipped. With a length of 1150
            // ticks, a track starting at 100 and lasting 1100 gets the segment {100, 1050, 100}.
            const std::int64_t end = std::min(length, media::ticks(track.start + track.duration));
            std::vector<media::Segment> segments;
            // A track with nothing inside the movie is still added, with an empty segment list.
            if (end > start)
                segments.push_back({start, end - start, start});
            composition.tracks.push_back({type, track.index, track.rotation, track.mirrored, segments});
        }
    }
    composition.unscaledDuration = length;
    // Only the total length is scaled; the segments stay in unscaled ticks. 1200 ticks at speed 2
    // give 600 here.
    composition.scaledDuration = std::llround(static_cast<double>(length) / speed);
    return composition;
}

std::optional<int> numberAt(media::CompositionReader& reader, double t)
{
    const std::optional<QImage> image = reader.image(t);
    // Empty both when the reader gives no picture and when no number can be read from it, so
    // either one fails a comparison with a number.
    return image ? fixtures::readFrameNumber(*image) : std::nullopt;
}

// GoogleTest builds a new fixture object for each test, so every test has its own folder and its
// file count starts at 0.
class CompositionReaderTest : public ::testing::Test {
protected:
    // Our numbered movie: 2 s at 30 fps, frames 0 … 59.
    fs::path ours(fixtures::MovieSpec spec = {})
    {
        const fs::path movie = m_folder / ("ours" + std::to_string(m_made++) + ".mp4");
        // A length of exactly 1 s is taken as not chosen and becomes 2 s, so a test can't get a
        // one-second movie from here. Other lengths, such as 0.5 or 4, are kept.
        if (spec.seconds == 1.0)
            spec.seconds = 2;
        fixtures::writeMovie(movie, spec);
        return movie;
    }

    fs::path ffmpeg(const std::string& name, const std::string& arguments)
    {
        const fs::path out = m_folder / name;
        const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + out.string() + "'";
        // A fatal assertion can't be used in a function that returns a value, so a failed command
        // is reported and the path is returned all the same. Because of -y, a name used twice
        // overwrites the earlier file.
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
    // Forward inside a group of pictures, back, far ahead, on frame edges, past the end, steps.
    const std::vector<std::pair<double, int>> shown = {{0, 0}, {0.5, 15}, {0.51, 15}, {0.532, 15},
        {0.534, 16}, {0.2, 6}, {1.9, 57}, {0.45, 13}, {1.999, 59}, {5, 59}, {-1, 0}, {NAN, 0}, {1.0, 30},
        {1.02, 30},
        // Frame steps back, a jump back further than the last few frames, forward, back.
        {1.5, 45}, {1.467, 44}, {1.434, 43}, {1.401, 42}, {1.201, 36}, {1.467, 44}, {1.234, 37}, {1.101, 33}};
    for (const Case& c : cases) {
        for (const bool threads : {false, true}) {
            // One reader goes through the whole list, so each request starts from the decoder
            // position the one before it left. That is what makes the order of the times matter.
            media::CompositionReader reader(
                wholeMovie(c.movie), std::nullopt, std::nullopt, {.audio = false, .throughput = threads});
            // The pairs sit close to frame edges: 0.532 * 30 is 15.96 and still shows frame 15,
            // while 0.534 * 30 is 16.02 and shows 16. Times before the start and NaN show frame 0,
            // times past the end frame 59.
            for (const auto& [t, number] : shown)
                EXPECT_EQ(numberAt(reader, t), number)
                    << c.label << " at " << t << (threads ? " threaded" : "");
        }
        media::CompositionReader reader(wholeMovie(c.movie), std::nullopt, std::nullopt);
        // Straight through, as an export takes them.
        const std::vector<double> times = reader.frameTimes();
        // Two seconds at 30 fps. A frame lost or doubled by reordering B-frames would show in this
        // count or in the numbers below.
        ASSERT_EQ(times.size(), 60u) << c.label;
        for (size_t k = 0; k < times.size(); ++k) {
            const std::optional<media::VideoFrame> frame = reader.frame(times[k]);
            ASSERT_TRUE(frame) << c.label;
            EXPECT_EQ(fixtures::readFrameNumber(frame->toImage()), static_cast<int>(k)) << c.label;
        }
    }
}

TEST_F(CompositionReaderTest, SeeksIntoEachSpanOfACut)
{
    struct Case {
        double seconds;
        std::vector<media::Span> spans;
    };
    // One key frame only; key frames at 0 and 8.33 s (a span on either side of the second, one
    // starting just after it).
    const Case cases[] = {
        {4, {{0.2, 0.7}, {1.3, 1.6}, {2.5, 3.4}}},
        {10, {{0.2, 0.7}, {7.9, 8.3}, {8.4, 8.8}, {9.0, 9.5}}},
    };
    for (const Case& c : cases) {
        fixtures::MovieSpec spec;
        spec.seconds = c.seconds;
        const fs::path cut = media::cut(ours(spec), c.spans, {m_folder.path(), "Cut", "mp4"});
        // Pairs each span's start in the cut movie with the source frame expected there. The first
        // case gives (0, 6), (0.5, 39) and (0.8, 75): the lengths before a span add up to its
        // time, and its source start times 30 is the number.
        std::vector<std::pair<double, int>> firsts;
        double start = 0;
        for (const media::Span& span : c.spans) {
            firsts.emplace_back(start, static_cast<int>(std::lround(span.start * 30)));
            start += span.end - span.start;
        }
        std::vector<size_t> order;
        // Visits each later span, goes back to the first, and visits it again. Three spans give
        // the order 1, 0, 1, 2, 0, 2, so each later span is entered both from the start and after
        // a jump back.
        for (size_t i = 1; i < firsts.size(); ++i)
            order.insert(order.end(), {i, 0, i});
        for (const bool threads : {false, true}) {
            media::CompositionReader reader(
                wholeMovie(cut), std::nullopt, std::nullopt, {.audio = false, .throughput = threads});
            // Into each span from the start, back, forward again; then its second frame.
            for (const size_t i : order) {
                const auto& [t, number] = firsts[i];
                const std::string label = std::to_string(static_cast<int>(c.seconds)) + " s, span "
                    + std::to_string(i) + (threads ? " threaded" : "");
                EXPECT_EQ(numberAt(reader, t), number) << label;
                EXPECT_EQ(numberAt(reader, t + 1.0 / 30), number + 1) << label;
            }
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
    // After frame 29 only even numbers are left. 1.52 * 30 is 45.6, but frame 45 was dropped, so
    // 44 is still showing; 1.59 falls on the dropped 47 and shows 46. A reader that took an even
    // frame rate for granted would miss these.
    media::CompositionReader variable(wholeMovie(vfr), std::nullopt, std::nullopt);
    for (const auto& [t, number] :
        std::vector<std::pair<double, int>> {{0.9, 27}, {1.52, 44}, {1.54, 46}, {1.59, 46}, {1.4, 42}})
        EXPECT_EQ(numberAt(variable, t), number) << "VFR at " << t;

    fixtures::MovieSpec turned;
    turned.rotation = 90;
    media::CompositionReader upright(wholeMovie(ours(turned)), std::nullopt, std::nullopt);
    // The image size is the upright one, with width and height exchanged by the quarter turn. The
    // frame size stays as stored, since frames are handed on without being turned.
    EXPECT_EQ(upright.imageSize(), QSize(240, 320));
    EXPECT_EQ(upright.rotation(), 90);
    EXPECT_EQ(upright.frameSize(), QSize(320, 240));
    // Turned back by hand it reads again: the picture came upright.
    EXPECT_EQ(fixtures::readFrameNumber(upright.image(0.5)->transformed(QTransform().rotate(-90))), 15);

    // 4:4:4 is needed for the odd size: with 4:2:0 the chroma planes have half the width and
    // height, and libx264 refuses odd dimensions.
    const fs::path odd
        = ffmpeg("odd.mp4", input + "-vf scale=321:241 -c:v libx264 -pix_fmt yuv444p -preset ultrafast");
    media::CompositionReader oddReader(wholeMovie(odd), std::nullopt, std::nullopt);
    EXPECT_EQ(oddReader.imageSize(), QSize(321, 241));
    const std::optional<media::VideoFrame> frame = oddReader.frame(1);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(321, 241));
    EXPECT_EQ(fixtures::readFrameNumber(frame->toImage()), 30);
}

namespace {

// The colour ffmpeg's own decoder gives the movie's first pixel, as RGB.
QColor ffmpegColour(const fs::path& movie, const std::string& decode)
{
    // The crop takes 2 by 2 pixels at (8, 8), the spot the tests read from the reader's full-size
    // pictures. That makes 4 pixels of 3 bytes, hence the 12 below, of which the first pixel is
    // returned. A decode filter has to come before the crop, with a comma only when there is one.
    const std::string command = "ffmpeg -nostdin -v error -i '" + movie.string() + "' -vf '" + decode
        + (decode.empty() ? "" : ",") + "crop=2:2:8:8' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    unsigned char rgb[12] = {};
    EXPECT_EQ(std::fread(rgb, 1, sizeof rgb, pipe.get()), sizeof rgb) << command;
    return QColor(rgb[0], rgb[1], rgb[2]);
}

std::string rgbText(QColor c)
{
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

void expectNear(QColor shown, QColor expected, const std::string& label)
{
    // The worst channel decides. A few steps are allowed because going to YUV and back rounds,
    // whereas a wrong matrix or range shifts strong colours by far more.
    const int off = std::max({std::abs(shown.red() - expected.red()),
        std::abs(shown.green() - expected.green()), std::abs(shown.blue() - expected.blue())});
    EXPECT_LE(off, 3) << label << ": shown " << rgbText(shown) << ", expected " << rgbText(expected);
}

} // namespace

TEST_F(CompositionReaderTest, ColoursFollowTheMoviesMatrixAndRange)
{
    struct Case {
        const char* label;
        const char* size;
        std::string encode; // how ffmpeg makes the YUV and tags it
        std::string decode; // how ffmpeg's decode is told what an untagged movie is
    };
    const std::string bt709 = "-colorspace bt709 -color_primaries bt709 -color_trc bt709 ";
    // Untagged movies are read by size: BT.601 for the small one, BT.709 for the HD one. ffmpeg
    // doesn't make that choice by itself, so the HD case names the matrix for its decode. In the
    // tagged cases the tag must win over the size.
    const Case cases[] = {
        {"untagged SD", "320x240", "-vf scale=out_color_matrix=bt601 -pix_fmt yuv420p", ""},
        {"BT.709 SD", "320x240", "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p " + bt709, ""},
        {"untagged HD", "1280x720", "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p",
            "scale=in_color_matrix=bt709"},
        {"BT.601 HD", "1280x720", "-vf scale=out_color_matrix=bt601 -pix_fmt yuv420p -colorspace smpte170m",
            ""},
        {"full range", "320x240",
            "-vf scale=out_color_matrix=bt601:out_range=full -pix_fmt yuv420p -color_range pc", ""},
        {"full range JPEG", "320x240", "-vf scale=out_color_matrix=bt601:out_range=full -pix_fmt yuvj420p",
            ""},
    };
    for (const Case& c : cases) {
        for (const char* colour : {"black", "white", "0x808080", "0xC03020", "0x2040E0"}) {
            const std::string label = std::string(c.label) + " " + colour;
            // With -qp 0 libx264 loses nothing, so a difference comes from converting the colours
            // and not from compression.
            const fs::path movie = ffmpeg("colour.mp4",
                std::string("-f lavfi -i color=c=") + colour + ":size=" + c.size
                    + ":rate=30:duration=0.1 -c:v libx264 -preset ultrafast -qp 0 " + c.encode);
            const QColor expected = ffmpegColour(movie, c.decode);
            // The same colour is fetched as a picture, a raw frame, a scaled picture and a crop,
            // as each could convert it differently. The movie is one flat colour, so scaling and
            // cropping may move pixels but must not change their value.
            media::CompositionReader reader(wholeMovie(movie), std::nullopt, std::nullopt);
            expectNear(reader.image(0)->pixelColor(8, 8), expected, label);
            expectNear(reader.frame(0)->toImage().pixelColor(8, 8), expected, label + " as a frame");
            expectNear(reader.image(0, QSize(100, 100))->pixelColor(8, 8), expected, label + " scaled");
            const media::VideoComposition crop {QSize(64, 48), QPoint(-6, -4), 30, 0, 600, 0};
            media::CompositionReader cropped(wholeMovie(movie), crop, std::nullopt);
            expectNear(cropped.image(0)->pixelColor(4, 4), expected, label + " cropped");
        }
    }
}

TEST_F(CompositionReaderTest, OurOwnRecordingsKeepTheirColours)
{
    for (const QSize size : {QSize(320, 240), QSize(1280, 720)}) {
        for (const QColor colour : {QColor(Qt::black), QColor(Qt::white), QColor(128, 128, 128),
                 QColor(192, 48, 32), QColor(32, 64, 224)}) {
            const fs::path movie = m_folder / "flat.mp4";
            fs::remove(movie);
            media::MovieSettings settings;
            settings.size = size;
            settings.preset = "ultrafast";
            settings.crf = 0;
            {
                // The picture only points into the image's pixels, so the image is declared first
                // and outlives the writer. The block ends both before the movie is read.
                QImage picture(size, QImage::Format_RGB32);
                picture.fill(colour);
                media::MovieWriter writer(movie, settings);
                writer.writeVideo(
                    media::Picture {picture.constBits(), static_cast<int>(picture.bytesPerLine()), size}, 0);
                writer.finish();
            }
            media::CompositionReader reader(wholeMovie(movie), std::nullopt, std::nullopt);
            const std::string label = std::to_string(size.width()) + " " + colour.name().toStdString();
            expectNear(reader.image(0)->pixelColor(8, 8), colour, label);
            // ffmpeg gets no hint here, so the file itself has to lead another program to the
            // right colours, at both sizes.
            expectNear(ffmpegColour(movie, ""), colour, label + " in ffmpeg");
        }
    }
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
        // Counted at 48000 per second whatever rate the file had: sound of 22050 Hz passed on
        // without resampling would give fewer than half the samples.
        EXPECT_NEAR(static_cast<double>(sound.size()), reader.duration() * 48000, 1) << c.label;
        // From 0.25 s to 1.25 s, away from the encoder's start and end. The sound must hold at
        // least 60000 samples for this range to exist.
        const std::span<const float> middle = std::span<const float>(sound).subspan(12000, 48000);
        EXPECT_GT(fixtures::toneLevel(middle, 48000, 440), 0.8) << c.label;
    }

    // No sound at all: silence as long as the movie.
    const fs::path silent = ours();
    media::CompositionReader reader(wholeMovie(silent), std::nullopt, std::nullopt);
    const std::vector<float> sound = fixtures::playedLeft(reader);
    // 2 s at 48000 per second. Without an audio track the reader still has to deliver the full
    // length, each sample exactly zero.
    EXPECT_EQ(sound.size(), 96000u);
    EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](float s) { return s == 0; }));
}

TEST_F(CompositionReaderTest, TwoTracksMixedKeepBothTonesAtAnySpeed)
{
    fixtures::MovieSpec spec;
    spec.tones = {440, 1000};
    spec.seconds = 4;
    const fs::path movie = ours(spec);
    for (const double speed : {1.0, 2.0, 0.5, 3.0}) {
        media::CompositionReader reader(
            wholeMovie(movie, speed), std::nullopt, std::nullopt, {.video = false});
        const std::vector<float> sound = fixtures::playedLeft(reader);
        // The middle half, whatever the speed: at speed 3 the 4 s become about 64000 samples, of
        // which 32000 are measured, starting at 16000.
        const std::span<const float> middle
            = std::span<const float>(sound).subspan(sound.size() / 4, sound.size() / 2);
        // Measured over short windows: a stretch splices its sound where one tone's phase lines up, so the
        // other's phase jumps at the splices and a measure over seconds would cancel it out.
        for (const double tone : spec.tones) {
            double sum = 0;
            int n = 0;
            // 1200 samples are 25 ms, which hold 11 full cycles of 440 Hz and 25 of 1000 Hz, so
            // neither tone leaks into the measure of the other. A rest shorter than a window is
            // left out.
            for (size_t at = 0; at + 1200 <= middle.size(); at += 1200, ++n)
                sum += fixtures::toneLevel(middle.subspan(at, 1200), 48000, tone);
            EXPECT_GT(sum / n, 0.4) << tone << " Hz at speed " << speed;
        }
    }
}

TEST_F(CompositionReaderTest, SeekingTheSoundStartsThereExactly)
{
    fixtures::MovieSpec spec;
    spec.tones = {440};
    media::CompositionReader reader(wholeMovie(ours(spec)), std::nullopt, std::nullopt);
    // Room for 4800 stereo frames, 0.1 s, with left and right samples alternating. readAudio
    // counts frames, not single samples.
    std::vector<float> block(2 * 4800);
    reader.seekAudio(1.5);
    EXPECT_DOUBLE_EQ(reader.audioTime(), 1.5);
    std::int64_t rest = 0;
    while (const std::int64_t frames = reader.readAudio(block))
        rest += frames;
    // Starting at 1.5 s skips 72000 of the 96000 frames, so 24000 must be left, to the exact
    // frame. A seek that stopped at the start of a compressed audio packet would give a different
    // number.
    EXPECT_EQ(rest, std::llround(reader.duration() * 48000) - 72000);
    EXPECT_EQ(reader.readAudio(block), 0);
    // A jump back then gives the tone from its start.
    reader.seekAudio(0.2);
    reader.readAudio(block);
    std::vector<float> left;
    for (size_t i = 0; i < block.size(); i += 2)
        left.push_back(block[i]);
    EXPECT_GT(fixtures::toneLevel(left, 48000, 440), 0.8);
    // 0.2 s plus the 0.1 s block just read. Both sides are rounded to whole frames, since the sums
    // in seconds may differ in their last digits.
    EXPECT_EQ(std::llround(reader.audioTime() * 48000), std::llround(0.3 * 48000));
}

TEST_F(CompositionReaderTest, ShortBrokenAndDisguisedFilesGiveWhatTheyHoldOrAClearError)
{
    const fs::path tiny
        = ffmpeg("tiny.mp4", "-f lavfi -i testsrc=size=160x120:rate=30:duration=0.05 -c:v libx264");
    media::CompositionReader shortReader(wholeMovie(tiny), std::nullopt, std::nullopt);
    EXPECT_LT(shortReader.duration(), 0.1);
    EXPECT_TRUE(shortReader.image(0));
    // The very end lies after the last frame's start, so it must show that frame and not come back
    // empty.
    EXPECT_TRUE(shortReader.image(shortReader.duration()));

    // Cut short in its last second: the frames before the cut still show.
    fixtures::MovieSpec fragmented;
    // A fragmented movie carries its index in pieces along the file, so what stands before the cut
    // can still be read. An MP4 with a single index at its end would lose it and not open at all.
    fragmented.fragmented = true;
    fragmented.tones = {440};
    const fs::path whole = ours(fragmented);
    const fs::path cut = m_folder / "cut.mp4";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) * 3 / 4);
    media::CompositionReader cutReader(wholeMovie(cut), std::nullopt, std::nullopt);
    EXPECT_EQ(numberAt(cutReader, 0.5), 15);
    EXPECT_TRUE(cutReader.image(cutReader.duration()));

    // Playlists that FFmpeg can recognise by their content, whatever the file name, and follow to
    // the movie they point to. That movie exists and is readable, so an error here means the
    // playlist itself was turned away.
    for (const std::string& script : {"ffconcat version 1.0\nfile '" + whole.string() + "'\n",
             "#EXTM3U\n#EXTINF:2,\n" + whole.string() + "\n"}) {
        const fs::path disguised = m_folder / "disguised.mp4";
        writeText(disguised, script);
        // Built by hand because wholeMovie probes the file first and would throw before the reader
        // was reached. This way the reader and the probe each have to refuse by themselves.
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
    // The second argument is the frame's index, not a time, so the copy keeps the even 30 fps
    // spacing. Its numbers are then checked at the start, in the middle and at the end.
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
    // 2.5 replaced 1 before anyone took it, and taking it empties the target, so the next take
    // gives nothing.
    EXPECT_EQ(target.take(), 2.5);
    EXPECT_FALSE(target.take());
    target.set(3);
    EXPECT_EQ(target.wait(), 3);
    // stop may come before or after the wait below has begun; both orders must end the wait with
    // an empty result.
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
        // The worker alone uses the reader while it runs. wait gives an empty result after stop,
        // which ends the loop.
        while (const std::optional<double> t = target.wait()) {
            const std::optional<int> number = numberAt(reader, *t);
            // Locked only after decoding, so the main thread can look at the list while a frame is
            // being read.
            const std::lock_guard lock(mutex);
            shown.emplace_back(*t, number.value_or(-1));
        }
    });
    for (int i = 0; i < 200; ++i)
        target.set(0.01 * (i % 190));
    target.set(1.5);
    // The limit turns a last target that never arrives into a failed check, instead of polling
    // forever.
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
    // After the join no other thread touches the list, so the checks below read it without the
    // lock.
    worker.join();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (std::pair<double, int> {1.5, 45}));
    // Superseded targets were dropped, not queued.
    EXPECT_LT(shown.size(), 201u);
    // The small addend is for times on a frame edge, whose product with 30 may come out just under
    // a whole number and would round down to the frame before. An unreadable picture was stored as
    // -1 and fails here too.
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
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937 random(20261219);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        const fs::path& original = originals[static_cast<size_t>(round) % originals.size()];
        std::ifstream in(original, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (round % 3 == 0) {
            // The new length runs from 0 to the full size, so an empty file and an untouched copy
            // can both occur.
            bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(random));
        } else {
            const int flips = std::uniform_int_distribution<int>(1, 12)(random);
            for (int i = 0; i < flips; ++i) {
                const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
                // Flips one bit of one byte. The position is drawn up to size - 1, which needs a
                // file that isn't empty.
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
            // Times out of order force seeks through the damaged data. The pictures are ignored,
            // as a missing one is a fair answer; an exception other than MediaError fails the
            // test.
            for (const double t : {0.3, 0.0, 0.45, 0.1})
                reader.image(t, QSize(64, 64));
            fixtures::playedLeft(reader);
            ++opened;
        } catch (const media::MediaError&) {
            // refused with a message: as good as opened
        }
    }
    // If each copy were refused on opening, the loop would pass without decoding anything. A round
    // counts only once its pictures and sound have been read.
    EXPECT_GT(opened, 0);
}
