#include "app/editor/EditRenderer.h"

#include "fixtures/MovieFixture.h"
#include "platform/media/CompositionReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace fs = std::filesystem;
using media::MediaType;
using media::Segment;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

EditDecision clips(double duration, std::vector<std::pair<double, double>> spans, double speed = 1)
{
    EditDecision edit(duration);
    // Splits at every bound, then deletes what lies outside the spans.
    for (const auto& [start, end] : spans) {
        for (const double at : {start, end}) {
            const auto location = edit.outputTime(at);
            if (location)
                edit.split(*location);
        }
    }
    for (const Clip& clip : std::vector<Clip>(edit.clips())) {
        const bool kept = std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
            return clip.start >= span.first - 1e-9 && clip.end <= span.second + 1e-9;
        });
        if (!kept)
            edit.deleteClip(clip.id);
    }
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
    EXPECT_EQ(built.composition.tracks[0].segments, (std::vector<Segment> {{0, 6000, 0}}));
    EXPECT_EQ(built.composition.tracks[2].segments, (std::vector<Segment> {{120, 5880, 120}}));
    EXPECT_EQ(built.composition.unscaledDuration, 6000);
    EXPECT_EQ(built.composition.scaledDuration, 6000);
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
    const Case cases[] = {{29.97, 30}, {59.94, 60}, {24.5, 25}, {0, 30}, {kNaN, 30}, {0.3, 30}, {-5, 30}};
    for (const Case& c : cases) {
        media::MovieInfo info = recording();
        info.tracks[0].frameRate = c.frameRate;
        EditDecision edit = clips(10, {{0, 3}, {5, 7}}, 2);
        edit.setCrop(Rect {0.25, 0.25, 0.5, 0.5});
        const EditRenderer::Built built = EditRenderer::layOut("m.mp4", info, edit);
        ASSERT_TRUE(built.videoComposition) << c.frameRate;
        EXPECT_EQ(built.videoComposition->frameRate, c.expected) << c.frameRate;
        EXPECT_EQ(built.videoComposition->renderSize, QSize(960, 540));
        EXPECT_EQ(built.videoComposition->translation, QPoint(-480, -270));
        EXPECT_EQ(built.videoComposition->instructionStart, 0);
        EXPECT_EQ(built.videoComposition->instructionDuration, 1500);
    }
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
    const Case cases[] = {
        {"whole", {{0, 4}}, 1, {{0, 0}, {0.5, 15}, {0.51, 15}, {1.0, 30}, {3.99, 119}, {4, 119}, {0.2, 6}}},
        {"a middle deleted", {{0, 1}, {3, 4}}, 1, {{0.99, 29}, {1.0, 90}, {1.5, 105}, {2, 119}, {0.5, 15}}},
        {"speed 2", {{0, 4}}, 2, {{0, 0}, {0.5, 30}, {1.0, 60}, {1.99, 119}, {0.25, 15}}},
        {"speed 0.5 over a cut", {{0.5, 1}, {2, 2.5}}, 0.5,
            {{0, 15}, {0.5, 22}, {0.999, 29}, {1, 60}, {1.5, 67}}},
        {"frames between cuts at speed 3", {{1, 2}, {3, 4}}, 3, {{0, 30}, {0.1, 39}, {0.34, 90}, {0.6, 114}}},
    };
    for (const Case& c : cases) {
        const EditRenderer::Built built = EditRenderer::build(movie, clips(4, c.spans, c.speed));
        media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
        for (const auto& [time, number] : c.shown) {
            const std::optional<QImage> image = reader.image(time);
            ASSERT_TRUE(image) << c.label << " at " << time;
            EXPECT_EQ(fixtures::readFrameNumber(*image), number) << c.label << " at " << time;
        }
    }
}
