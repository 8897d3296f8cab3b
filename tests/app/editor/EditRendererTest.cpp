/*
 * Checks how an edit (kept clips, speed, crop, volumes) turns into a playable composition. The
 * EditRendererLayout tests call layOut on a hand-made MovieInfo, so they compare exact tick values
 * and touch no file. The later tests write real movies into a temporary folder, pass them to build
 * or thumbnails, and read frames and sound back through a CompositionReader. The helper clips
 * makes the cut edits for both groups. Positions in a composition are whole ticks, 600 to the
 * second, and source times count from the start of the movie, not of a track.
 */
#include "app/editor/EditRenderer.h"

#include "fixtures/MovieFixture.h"
#include "fixtures/Played.h"
#include "fixtures/Tone.h"
#include "platform/media/CompositionReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace fs = std::filesystem;
using media::MediaType;
using media::Segment;

namespace {

// Stands for an unusable frame rate in the crop test. NaN compares false with everything, so a
// plain range check can let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Times are in seconds. Only video gets a size and a frame rate; audio tracks keep the defaults of
// TrackInfo. The index counts within one media type, so video 0 and audio 0 can stand side by
// side.
media::TrackInfo track(MediaType type, int index, double start, double duration)
{
    media::TrackInfo info;
    info.type = type;
    info.index = index;
    info.start = start;
    info.duration = duration;
    if (type == MediaType::video) {
        info.size = QSize(1920, 1080);
        info.frameRate = 30;
    }
    return info;
}

// A 10-second recording: video, system audio, and a microphone that starts 0.2 s late.
media::MovieInfo recording()
{
    media::MovieInfo info;
    info.duration = 10;
    info.tracks = {track(MediaType::video, 0, 0, 10), track(MediaType::audio, 0, 0, 10),
        track(MediaType::audio, 1, 0.2, 9.8)};
    return info;
}

// Builds an edit that keeps only the given source spans. With 10 s and spans 0–3 and 5–7 it splits
// at 3, 5 and 7, then deletes 3–5 and 7–10. The spans are expected in source order and without
// overlap.
EditDecision clips(double duration, std::vector<std::pair<double, double>> spans, double speed = 1)
{
    EditDecision edit(duration);
    // Splits at every bound, then deletes what lies outside the spans.
    for (const auto& [start, end] : spans) {
        for (const double at : {start, end}) {
            // The bounds are source times, but split takes an output time. A bound that has no
            // output time is skipped.
            const auto location = edit.outputTime(at);
            if (location)
                edit.split(*location);
        }
    }
    // Walks a copy, because deleteClip changes the list that edit.clips() refers to.
    for (const Clip& clip : std::vector<Clip>(edit.clips())) {
        const bool kept = std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
            // The small tolerance keeps a clip whose bounds went through the time conversion and
            // came back with a rounding error.
            return clip.start >= span.first - 1e-9 && clip.end <= span.second + 1e-9;
        });
        if (!kept)
            edit.deleteClip(clip.id);
    }
    // Speed is set last, so the splits above are made while output time still runs at the source's
    // pace.
    edit.setSpeed(speed);
    return edit;
}

} // namespace

TEST(EditRendererLayout, OneClipOverTheMovieCopiesEveryTrackAsItIs)
{
    const EditRenderer::Built built = EditRenderer::layOut("m.mp4", recording(), EditDecision(10));
    ASSERT_EQ(built.composition.tracks.size(), 3u);
    EXPECT_EQ(built.composition.tracks[0].type, MediaType::video);
    EXPECT_EQ(built.composition.tracks[1].type, MediaType::audio);
    EXPECT_EQ(built.composition.tracks[2].sourceIndex, 1);
    // A segment is source start, length and output start in ticks: 10 s at 600 ticks per second is
    // 6000.
    EXPECT_EQ(built.composition.tracks[0].segments, (std::vector<Segment> {{0, 6000, 0}}));
    // The microphone starts 0.2 s late, which is 120 ticks, and has 9.8 s or 5880 ticks of sound.
    // It is placed at 120, not at 0, so it stays in step with the picture.
    EXPECT_EQ(built.composition.tracks[2].segments, (std::vector<Segment> {{120, 5880, 120}}));
    EXPECT_EQ(built.composition.unscaledDuration, 6000);
    EXPECT_EQ(built.composition.scaledDuration, 6000);
    // With no crop and no changed volume both optional parts stay unset.
    EXPECT_FALSE(built.videoComposition);
    EXPECT_FALSE(built.audioMix);
    EXPECT_EQ(built.audioTracks, 2);
}

TEST(EditRendererLayout, ClipsKeepEveryTrackAlignedAndGapsStayGaps)
{
    struct Case {
        const char* label;
        std::vector<std::pair<double, double>> spans;
        double speed;
        std::vector<Segment> video;
        std::vector<Segment> microphone;
        std::int64_t unscaled;
        std::int64_t scaled;
    };
    // In the first row, clip 0–3 s gives video 1800 ticks at 0, and clip 5–7 s gives source 3000
    // for 1200 ticks at 1800. The microphone loses its first 120 ticks in the first clip only. In
    // the second row the clip ends at tick 60, before the microphone begins at 120, so that track
    // gets no segment there and its next one still starts at 60 with the video. Speed leaves the
    // segments alone and changes only the scaled duration: 3000 ticks become 1500 at speed 2 and
    // 6000 at 0.5.
    const Case cases[] = {
        {"late track inside each clip", {{0, 3}, {5, 7}}, 1, {{0, 1800, 0}, {3000, 1200, 1800}},
            {{120, 1680, 120}, {3000, 1200, 1800}}, 3000, 3000},
        {"a clip wholly before the late track", {{0, 0.1}, {4, 6}}, 1, {{0, 60, 0}, {2400, 1200, 60}},
            {{2400, 1200, 60}}, 1260, 1260},
        {"3 s and 2 s at speed 2", {{0, 3}, {5, 7}}, 2, {{0, 1800, 0}, {3000, 1200, 1800}},
            {{120, 1680, 120}, {3000, 1200, 1800}}, 3000, 1500},
        {"3 s and 2 s at speed 0.5", {{0, 3}, {5, 7}}, 0.5, {{0, 1800, 0}, {3000, 1200, 1800}},
            {{120, 1680, 120}, {3000, 1200, 1800}}, 3000, 6000},
        {"a third of a tick rounds", {{0, 1}}, 3, {{0, 600, 0}}, {{120, 480, 120}}, 600, 200},
    };
    for (const Case& c : cases) {
        const EditRenderer::Built built
            = EditRenderer::layOut("m.mp4", recording(), clips(10, c.spans, c.speed));
        EXPECT_EQ(built.composition.tracks[0].segments, c.video) << c.label;
        // System audio covers the same 10 s as the video, so its segments must be identical.
        EXPECT_EQ(built.composition.tracks[1].segments, c.video) << c.label;
        EXPECT_EQ(built.composition.tracks[2].segments, c.microphone) << c.label;
        EXPECT_EQ(built.composition.unscaledDuration, c.unscaled) << c.label;
        EXPECT_EQ(built.composition.scaledDuration, c.scaled) << c.label;
    }
}

TEST(EditRendererLayout, ACropRendersThePixelRectangleAtTheRoundedFrameRate)
{
    struct Case {
        double frameRate;
        int expected;
    };
    // Rates round to the nearest whole number, so 24.5 gives 25. A rate that is zero, negative or
    // NaN, or that rounds to zero as 0.3 does, falls back to 30.
    const Case cases[] = {{29.97, 30}, {59.94, 60}, {24.5, 25}, {0, 30}, {kNaN, 30}, {0.3, 30}, {-5, 30}};
    for (const Case& c : cases) {
        media::MovieInfo info = recording();
        info.tracks[0].frameRate = c.frameRate;
        EditDecision edit = clips(10, {{0, 3}, {5, 7}}, 2);
        edit.setCrop(Rect {0.25, 0.25, 0.5, 0.5});
        const EditRenderer::Built built = EditRenderer::layOut("m.mp4", info, edit);
        ASSERT_TRUE(built.videoComposition) << c.frameRate;
        EXPECT_EQ(built.videoComposition->frameRate, c.expected) << c.frameRate;
        // The crop is in fractions of the frame: half of 1920×1080 is 960×540, and the quarter
        // offsets are 480 and 270. The translation is negative because the picture moves up and
        // left to bring the crop's corner to the origin.
        EXPECT_EQ(built.videoComposition->renderSize, QSize(960, 540));
        EXPECT_EQ(built.videoComposition->translation, QPoint(-480, -270));
        EXPECT_EQ(built.videoComposition->instructionStart, 0);
        // The instruction covers the output after scaling: 5 s of clips are 3000 ticks, and speed
        // 2 halves them to 1500.
        EXPECT_EQ(built.videoComposition->instructionDuration, 1500);
    }
    // Without a video track there is nothing to crop, so the crop in the edit makes no video
    // composition.
    media::MovieInfo soundOnly = recording();
    soundOnly.tracks.erase(soundOnly.tracks.begin());
    EditDecision edit(10);
    edit.setCrop(Rect {0.25, 0.25, 0.5, 0.5});
    EXPECT_FALSE(EditRenderer::layOut("m.mp4", soundOnly, edit).videoComposition);
}

TEST(EditRendererLayout, OnlyGainsOtherThanOneMakeAnAudioMix)
{
    struct Case {
        std::map<int, double> gains;
        std::optional<media::AudioMix> expected;
    };
    // The gains are keyed by audio index, the mix by a number one higher, which matches the
    // track's place in the composition after the video: audio 1 becomes 2. A gain of 1 adds
    // nothing, and a gain for audio 3, which the recording lacks, is dropped.
    const Case cases[] = {
        {{{1, 0.5}}, media::AudioMix {{{2, 0.5f}}}},
        {{{0, 1}}, std::nullopt},
        {{{3, 0}}, std::nullopt},
        {{{0, 0}, {1, 2}}, media::AudioMix {{{1, 0.0f}, {2, 2.0f}}}},
    };
    for (const Case& c : cases) {
        EditDecision edit(10);
        for (const auto& [index, gain] : c.gains)
            edit.setVolume(index, gain);
        EXPECT_EQ(EditRenderer::layOut("m.mp4", recording(), edit).audioMix, c.expected);
    }
}

TEST(EditRendererLayout, AMovieWithoutTracksGivesAnEmptyComposition)
{
    media::MovieInfo empty;
    empty.duration = 5;
    const EditRenderer::Built built = EditRenderer::layOut("m.mp4", empty, EditDecision(5));
    EXPECT_TRUE(built.composition.tracks.empty());
    // The duration comes from the movie, not from its tracks: 5 s is still 3000 ticks.
    EXPECT_EQ(built.composition.scaledDuration, 3000);
    EXPECT_EQ(built.audioTracks, 0);
}

TEST(EditRenderer, TheReaderShowsTheFrameOfEachOutputTimeAcrossCutsAndSpeeds)
{
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "movie.mp4";
    fixtures::MovieSpec spec;
    spec.seconds = 4;
    fixtures::writeMovie(movie, spec);
    struct Case {
        const char* label;
        std::vector<std::pair<double, double>> spans;
        double speed;
        std::vector<std::pair<double, int>> shown; // output time, frame number
    };
    // The frame number is the source time × 30, rounded down, and the very end shows the last
    // frame, 119. With the middle deleted, output 1.0 is source 3.0, frame 90. At speed 2, output
    // 0.25 falls in output frame 7, whose start maps to source frame 14. At speed 3, output 0.34
    // falls in output frame 10, which starts 1 s into the kept material and so shows the second
    // clip's first frame, 90. Some rows end with an earlier time, so the reader must also go
    // backwards.
    const Case cases[] = {
        {"whole", {{0, 4}}, 1, {{0, 0}, {0.5, 15}, {0.51, 15}, {1.0, 30}, {3.99, 119}, {4, 119}, {0.2, 6}}},
        {"a middle deleted", {{0, 1}, {3, 4}}, 1, {{0.99, 29}, {1.0, 90}, {1.5, 105}, {2, 119}, {0.5, 15}}},
        // Sped up, each output frame (1/30 s) shows one frame: the one its start falls on.
        {"speed 2", {{0, 4}}, 2, {{0, 0}, {0.5, 30}, {1.0, 60}, {1.99, 118}, {0.25, 14}, {0.27, 16}}},
        {"speed 0.5 over a cut", {{0.5, 1}, {2, 2.5}}, 0.5,
            {{0, 15}, {0.5, 22}, {0.999, 29}, {1, 60}, {1.5, 67}}},
        {"frames between cuts at speed 3", {{1, 2}, {3, 4}}, 3, {{0, 30}, {0.1, 39}, {0.34, 90}, {0.6, 114}}},
    };
    for (const Case& c : cases) {
        const EditRenderer::Built built = EditRenderer::build(movie, clips(4, c.spans, c.speed));
        media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
        for (const auto& [time, number] : c.shown) {
            const std::optional<QImage> image = reader.image(time);
            // Asserted, since the next line dereferences the image.
            ASSERT_TRUE(image) << c.label << " at " << time;
            EXPECT_EQ(fixtures::readFrameNumber(*image), number) << c.label << " at " << time;
        }
    }
}

namespace {

// Gives each test its own temporary folder, removed with the fixture, so fixed file names cannot
// clash between tests.
class EditRendererMovies : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return fs::path(m_dir.path().toStdString()) / name; }

    // Runs the ffmpeg command line with `arguments`, writing `name`.
    fs::path ffmpeg(const std::string& name, const std::string& arguments) const
    {
        const fs::path out = path(name);
        // The command goes through the shell, and only the output path is quoted, so quoting
        // inside the arguments is up to the caller. The option -y lets ffmpeg overwrite without
        // asking, which would otherwise stall the test.
        const std::string command = "ffmpeg -v error -y " + arguments + " '" + out.string() + "'";
        // A failed command marks the test as failed but does not stop it, and the path is returned
        // either way.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    QTemporaryDir m_dir;
};

// Root mean square level. Squares are summed as double so that many small values are not lost, and
// an empty span gives 0 rather than a division by zero.
double rms(std::span<const float> samples)
{
    double sum = 0;
    for (const float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Returns a view of the seconds from–to of sound at 48000 samples per second. It points into the
// vector, which must outlive it. The end is cut to the samples there are, but the start must lie
// within the sound, because subspan needs an offset no larger than the size.
std::span<const float> between(const std::vector<float>& samples, double from, double to)
{
    const auto first = static_cast<size_t>(from * 48000);
    const auto last = std::min(samples.size(), static_cast<size_t>(to * 48000));
    return std::span<const float>(samples).subspan(first, last > first ? last - first : 0);
}

} // namespace

TEST_F(EditRendererMovies, GainsScaleTheirTrackAndSpeedKeepsThePitch)
{
    const fs::path movie = path("tone.mp4");
    fixtures::MovieSpec spec;
    spec.seconds = 2;
    spec.tones = {440};
    fixtures::writeMovie(movie, spec);

    struct Case {
        double gain;
        double speed;
        double seconds;
    };
    // The row with gain 1 and speed 1 must come first, since it sets the level that later rows are
    // measured against. The last number is the expected length: 2 s at speed 3 plays for two
    // thirds of a second.
    const Case cases[]
        = {{1, 1, 2}, {0.5, 1, 2}, {0, 1, 2}, {1, 2, 1}, {1, 0.5, 4}, {1, 3, 2.0 / 3}, {1, 4, 0.5}};
    double fullLevel = 0;
    for (const Case& c : cases) {
        EditDecision edit(2);
        edit.setSpeed(c.speed);
        edit.setVolume(0, c.gain);
        const EditRenderer::Built built = EditRenderer::build(movie, edit);
        media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
        const std::vector<float> sound = fixtures::playedLeft(reader);
        // The length must be exact to the sample, such as 32000 samples at speed 3.
        EXPECT_EQ(static_cast<std::int64_t>(sound.size()), std::llround(c.seconds * 48000))
            << c.gain << " " << c.speed;
        // Measures the middle 60 %, away from the edges of the sound.
        const std::span<const float> middle = between(sound, c.seconds * 0.2, c.seconds * 0.8);
        const double level = rms(middle);
        if (c.gain == 1 && c.speed == 1)
            fullLevel = level;
        // Silence holds no tone to measure, so this row ends here.
        if (c.gain == 0) {
            EXPECT_LT(level, 1e-4);
            continue;
        }
        // The tone must still be at 440 Hz at each speed. Simply playing the samples faster would
        // move it to 880 Hz at speed 2.
        EXPECT_GT(fixtures::toneLevel(middle, 48000, 440), 0.8) << c.gain << " " << c.speed;
        if (c.speed == 1) {
            EXPECT_NEAR(level, fullLevel * c.gain, fullLevel * 0.03) << c.gain;
        }
    }
}

TEST_F(EditRendererMovies, ALateTrackIsSilentUntilItStartsAndTheTracksAreSummed)
{
    // The option -itsoffset shifts only the input that follows it, so the 880 Hz track starts at
    // 0.5 s. The audio is stored at 44100 Hz while the checks count 48000 samples per second, so
    // the reader must also convert the rate.
    const fs::path movie = ffmpeg("late.mp4",
        "-f lavfi -i testsrc=size=320x240:rate=30:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
        "-itsoffset 0.5 -f lavfi -i sine=frequency=880:duration=1.5 -map 0 -map 1 -map 2 -c:v libx264 "
        "-preset ultrafast -c:a aac -ar 44100");
    const EditRenderer::Built built = EditRenderer::build(movie, EditDecision(2));
    ASSERT_EQ(built.audioTracks, 2);
    media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
    const std::vector<float> sound = fixtures::playedLeft(reader);
    EXPECT_LT(fixtures::toneLevel(between(sound, 0.05, 0.45), 48000, 880), 0.05);
    EXPECT_GT(fixtures::toneLevel(between(sound, 0.05, 0.45), 48000, 440), 0.8);
    // Both tones sound here and share the level, hence the lower bound of 0.3 where a lone tone
    // must reach 0.8.
    EXPECT_GT(fixtures::toneLevel(between(sound, 0.6, 1.9), 48000, 880), 0.3);
    EXPECT_GT(fixtures::toneLevel(between(sound, 0.6, 1.9), 48000, 440), 0.3);

    // Cut from before the late start to after it: its sound follows the cut at once.
    const EditRenderer::Built cut = EditRenderer::build(movie, clips(2, {{0, 0.3}, {1, 2}}));
    media::CompositionReader cutReader(cut.composition, cut.videoComposition, cut.audioMix);
    const std::vector<float> cutSound = fixtures::playedLeft(cutReader);
    // 0.3 s and 1 s are kept, and 1.3 s × 48000 is 62400 samples. The windows below stop just
    // short of the seam at 0.3 s and start just after it.
    EXPECT_EQ(cutSound.size(), 62400u);
    EXPECT_LT(fixtures::toneLevel(between(cutSound, 0.02, 0.28), 48000, 880), 0.05);
    EXPECT_GT(fixtures::toneLevel(between(cutSound, 0.32, 1.28), 48000, 880), 0.3);

    // Muting the first track leaves the late one alone.
    EditDecision muted(2);
    muted.setVolume(0, 0);
    const EditRenderer::Built quiet = EditRenderer::build(movie, muted);
    media::CompositionReader second(quiet.composition, quiet.videoComposition, quiet.audioMix);
    const std::vector<float> lateOnly = fixtures::playedLeft(second);
    EXPECT_LT(rms(between(lateOnly, 0.05, 0.45)), 1e-4);
    EXPECT_GT(fixtures::toneLevel(between(lateOnly, 0.6, 1.9), 48000, 880), 0.8);
}

TEST_F(EditRendererMovies, ACropGivesThePixelsOfItsRectangle)
{
    const fs::path movie = path("wide.mp4");
    fixtures::MovieSpec spec;
    spec.size = QSize(1920, 1080);
    spec.seconds = 0.5;
    spec.busy = true;
    fixtures::writeMovie(movie, spec);
    EditDecision edit(0.5);
    // Built before the crop is set, so the same edit serves first for the whole picture and then
    // for the cropped one.
    const EditRenderer::Built whole = EditRenderer::build(movie, edit);
    edit.setCrop(Rect {0.25, 0.25, 0.5, 0.5});
    const EditRenderer::Built built = EditRenderer::build(movie, edit);
    media::CompositionReader full(whole.composition, whole.videoComposition, whole.audioMix);
    media::CompositionReader cropped(built.composition, built.videoComposition, built.audioMix);
    EXPECT_EQ(cropped.frameSize(), QSize(960, 540));
    const std::optional<media::VideoFrame> frame = cropped.frame(0.2);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(960, 540));
    const QImage expected = full.image(0.2)->copy(480, 270, 960, 540);
    const QImage actual = *cropped.image(0.2);
    ASSERT_EQ(actual.size(), QSize(960, 540));
    // Compares the green channel at every seventh pixel in both directions, against the same
    // rectangle cut from the uncropped frame.
    long difference = 0;
    for (int y = 0; y < 540; y += 7) {
        for (int x = 0; x < 960; x += 7)
            difference += std::abs(qGreen(expected.pixel(x, y)) - qGreen(actual.pixel(x, y)));
    }
    // The divisor is the number of sampled pixels, 78 rows by 138 columns. An average difference
    // below 3 levels passes, so the two paths need not match bit for bit.
    EXPECT_LT(static_cast<double>(difference) / ((540 / 7 + 1) * (960 / 7 + 1)), 3.0);
}

TEST_F(EditRendererMovies, ACropPastThePictureReadsOnlyInsideItAndIsBlackBeyond)
{
    const fs::path movie = path("small.mp4");
    fixtures::MovieSpec spec;
    spec.size = QSize(64, 64);
    spec.seconds = 0.3;
    fixtures::writeMovie(movie, spec);
    EditDecision edit(0.3);
    edit.setCrop(Rect {-0.2, 1.5, 0.5, 0.5});
    const EditRenderer::Built built = EditRenderer::build(movie, edit);
    ASSERT_TRUE(built.videoComposition);
    // The left edge at -0.2 is held at 0, and the top at 1.5 × 64 = 96 is held at the picture's
    // bottom edge, 64.
    EXPECT_EQ(built.videoComposition->translation, QPoint(0, -64));
    media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
    const std::optional<QImage> image = reader.image(0.1);
    ASSERT_TRUE(image);
    // The width keeps its half, 32 pixels. No height is left below the picture, and the result is
    // 2 rows rather than an empty image.
    EXPECT_EQ(image->size(), QSize(32, 2));
}

TEST_F(EditRendererMovies, ThumbnailsAreEvenlySpacedAndFitTheBox)
{
    const fs::path movie = path("thumbs.mp4");
    fixtures::MovieSpec spec;
    spec.size = QSize(1920, 1080);
    spec.seconds = 10;
    fixtures::writeMovie(movie, spec);
    const std::vector<EditRenderer::Thumbnail> four = EditRenderer::thumbnails(movie, 4);
    ASSERT_EQ(four.size(), 4u);
    // Each time is the middle of its slot: 10 s in 4 slots of 2.5 s gives 1.25, then steps of 2.5.
    const double times[] = {1.25, 3.75, 6.25, 8.75};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(four[i].time, times[i]);
        EXPECT_EQ(four[i].image.size(), QSize(240, 135));
    }
    // A count of zero or less and a missing file all give an empty list, not an exception.
    EXPECT_TRUE(EditRenderer::thumbnails(movie, 0).empty());
    EXPECT_TRUE(EditRenderer::thumbnails(movie, -3).empty());
    EXPECT_TRUE(EditRenderer::thumbnails(path("missing.mp4"), 4).empty());
}

// With key frames 250 frames apart (as the recorder writes them), each exact thumbnail shows the
// frame at its own time; the quick ones show the key frame at or before it.
TEST_F(EditRendererMovies, ThumbnailsShowTheFrameAtTheirTime)
{
    const fs::path movie = path("long-gop.mp4");
    fixtures::MovieSpec spec;
    spec.seconds = 20;
    fixtures::writeMovie(movie, spec);
    for (const auto pictures : {EditRenderer::Pictures::exact, EditRenderer::Pictures::keyFrames}) {
        SCOPED_TRACE(pictures == EditRenderer::Pictures::exact ? "exact" : "key frames");
        const std::vector<EditRenderer::Thumbnail> strip = EditRenderer::thumbnails(movie, 8, pictures);
        ASSERT_EQ(strip.size(), 8u);
        for (const EditRenderer::Thumbnail& thumbnail : strip) {
            SCOPED_TRACE(thumbnail.time);
            // The times are slot middles again: the first of 8 over 20 s is 1.25 s, and 37.5
            // rounds down to frame 37.
            const int shown = static_cast<int>(std::floor(thumbnail.time * 30));
            // Integer division finds the key frame. The fourth thumbnail, at 8.75 s, belongs to
            // frame 262, so the quick picture shows frame 250.
            const int expected = pictures == EditRenderer::Pictures::exact ? shown : shown / 250 * 250;
            EXPECT_EQ(fixtures::readFrameNumber(thumbnail.image), expected);
        }
    }
}
