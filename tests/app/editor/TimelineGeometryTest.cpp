// The editor's pure rules: the ruler's ticks, the playhead's place, the clip strip's taps and
// tiles, the crop box's drag transforms and the texts the inspector and the transport bar show.
#include "app/editor/ClipView.h"
#include "app/editor/CropBox.h"
#include "app/editor/EditorInspector.h"
#include "app/editor/EditorTimeline.h"
#include "app/editor/Filmstrip.h"
#include "app/editor/PlayerView.h"
#include "app/editor/Ruler.h"
#include "app/editor/TransportBar.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace {

void expectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9);
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(Ruler, StepKeepsTicksApartAndCoversTheOutputToItsEnd)
{
    const struct {
        double duration;
        double width;
        double step;
        std::size_t ticks;
        double last;
    } cases[] = {
        {10, 800, 1, 11, 10}, // scale 80
        {3600, 800, 300, 13, 3600}, // scale 0.22: every five minutes up to 1:00:00
        {36000, 800, 1200, 31, 36000}, // no step reaches 64 points
        {0.001, 800, 1, 1, 0}, // an empty output: only the tick at 0
        {75.5, 800, 10, 8, 70},
    };
    for (const auto& c : cases) {
        const double scale = EditorTimeline::scaleFor(c.width, c.duration);
        EXPECT_EQ(Ruler::tickStep(scale), c.step) << c.duration;
        const std::vector<double> ticks = Ruler::ticks(c.duration, scale);
        ASSERT_EQ(ticks.size(), c.ticks) << c.duration;
        EXPECT_EQ(ticks.front(), 0);
        EXPECT_EQ(ticks.back(), c.last);
    }
    EXPECT_EQ(Ruler::tickStep(64), 1);
    EXPECT_EQ(Ruler::tickStep(63.9), 2);
    EXPECT_TRUE(Ruler::ticks(std::numeric_limits<double>::infinity(), 1).empty());
    // Clip lengths added up come out a hair under the 12 s they are: the end keeps its tick.
    EXPECT_EQ(Ruler::ticks((5 - 0.4) + (19.4 - 12), 60).back(), 12);
}

TEST(Ruler, ALabelThatWouldRunPastTheEndMovesInsideOrIsLeftOut)
{
    const struct {
        const char* name;
        double x, width, rulerWidth, previousEnd;
        std::optional<double> left;
    } cases[] = {
        {"room on the right", 64, 25, 400, 28, 67},
        {"just fits on the right", 372, 25, 400, 350, 375},
        {"the last tick at the end moves left of it", 400, 25, 400, 350, 372},
        {"moved, it would touch the label before", 400, 25, 400, 370, std::nullopt},
        {"a ruler narrower than the label", 0, 25, 20, -3, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ruler::labelLeft(c.x, c.width, c.rulerWidth, c.previousEnd), c.left) << c.name;
    }
}

TEST(EditorTimeline, PlayheadAlwaysWhollyInside)
{
    EXPECT_EQ(EditorTimeline::playheadX(80, 0, 800), 0); // not -1
    EXPECT_EQ(EditorTimeline::playheadX(80, 10, 800), 798);
    EXPECT_EQ(EditorTimeline::playheadX(80, 5, 800), 399);
    EXPECT_EQ(EditorTimeline::playheadX(800 / 0.001, 0, 800), 0);
    EXPECT_EQ(EditorTimeline::scaleFor(800, 0), 800 / 0.001);
}

TEST(ClipView, TapSeeksToThePointedOutputTime)
{
    EditDecision edit(20);
    ASSERT_TRUE(edit.split(10));
    const Clip second = edit.clips()[1];
    // Two clips of 10 s, 400 points each: x = 201 on the second one.
    EXPECT_DOUBLE_EQ(ClipView::tapTime(edit, 1, second, 400, 201), 15.025);
    edit.setSpeed(2);
    EXPECT_DOUBLE_EQ(ClipView::tapTime(edit, 1, second, 200, 100), 7.5);
    // An index outside the list counts from 0; a clip without width does not divide by 0.
    EXPECT_DOUBLE_EQ(ClipView::tapTime(edit, 5, second, 0, 1), 5);
}

TEST(Filmstrip, TilesPerSeventyTwoPointsAndTheNearestThumbnail)
{
    EXPECT_EQ(Filmstrip::tileCount(300), 4);
    EXPECT_EQ(Filmstrip::tileCount(72), 1);
    EXPECT_EQ(Filmstrip::tileCount(50), 1);
    EXPECT_EQ(Filmstrip::tileCount(0), 1);
    EXPECT_EQ(Filmstrip::tileCount(std::nan("")), 1);

    const Clip clip(10, 20);
    EXPECT_DOUBLE_EQ(Filmstrip::tileTime(clip, 0, 4), 11.25);
    EXPECT_DOUBLE_EQ(Filmstrip::tileTime(clip, 3, 4), 18.75);

    std::vector<Thumbnail> thumbnails;
    for (const double t : {1.0, 3.0, 5.0, 7.0})
        thumbnails.push_back({t, QImage()});
    EXPECT_EQ(Filmstrip::nearest(thumbnails, 3.9), 1u);
    EXPECT_EQ(Filmstrip::nearest(thumbnails, 4.0), 1u); // a tie keeps the earlier one
    EXPECT_EQ(Filmstrip::nearest(thumbnails, 100), 3u);
    EXPECT_EQ(Filmstrip::nearest({}, 1), std::nullopt);
}

TEST(CropBox, CornerResizeKeepsTheMinimumAndTheUnitSquare)
{
    using Corner = CropBox::Corner;
    const Rect full(0, 0, 1, 1);
    const Rect middle(0.25, 0.25, 0.5, 0.5);
    const struct {
        Corner corner;
        Rect start;
        double dx;
        double dy;
        Rect expected;
    } cases[] = {
        {Corner::bottomRight, full, -0.5, -0.25, {0, 0, 0.5, 0.75}},
        {Corner::topLeft, middle, 0.1, 0.05, {0.35, 0.3, 0.4, 0.45}},
        {Corner::topRight, middle, 0.1, -0.1, {0.25, 0.15, 0.6, 0.6}},
        {Corner::bottomLeft, middle, -0.1, 0.1, {0.15, 0.25, 0.6, 0.6}},
        // Past the picture's border: the dragged edges stop at 0 or 1.
        {Corner::topLeft, middle, -1, -1, {0, 0, 0.75, 0.75}},
        {Corner::bottomRight, middle, 1, 1, {0.25, 0.25, 0.75, 0.75}},
        // The top-left past the right edge: 0.05 wide against the unmoved right edge.
        {Corner::topLeft, middle, 0.9, 0, {0.7, 0.25, 0.05, 0.5}},
        // The bottom-right past the left edge: 0.05 wide, following the pointer down to x = 0.
        {Corner::bottomRight, middle, -0.6, 0, {0.1, 0.25, 0.05, 0.5}},
        // Further, the rectangle leaves the picture; the clamp that every drag applies stops it.
        {Corner::bottomRight, middle, -2, 0, {-1.3, 0.25, 0.05, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.corner));
        expectRect(CropBox::resize(c.corner, c.start, c.dx, c.dy), c.expected);
    }
}

TEST(CropBox, ClampSettlesTheSizeThenKeepsTheRectangleInside)
{
    expectRect(CropBox::clamp({0.8, 0.1, 0.5, 0.5}), {0.5, 0.1, 0.5, 0.5});
    expectRect(CropBox::clamp(CropBox::resize(CropBox::Corner::bottomRight, {0.25, 0.25, 0.5, 0.5}, -2, 0)),
        {0, 0.25, 0.05, 0.5});
    expectRect(CropBox::clamp({-0.3, -0.2, 0.5, 0.4}), {0, 0, 0.5, 0.4});
    expectRect(CropBox::clamp({0.2, 0.2, 0.01, 3}), {0.2, 0, 0.05, 1});
    // A move keeps the size and stops at the edges.
    expectRect(CropBox::clamp(CropBox::offset({0.25, 0.25, 0.5, 0.5}, 0.4, -0.4)), {0.5, 0, 0.5, 0.5});
}

TEST(PlayerView, FitsThePictureCentred)
{
    const QRectF box = PlayerView::fit(QRectF(0, 0, 800, 600), PixelSize {1920, 1080});
    EXPECT_EQ(box, QRectF(0, 75, 800, 450));
    EXPECT_EQ(PlayerView::fit(QRectF(0, 0, 800, 600), PixelSize {100, 200}), QRectF(250, 0, 300, 600));
    EXPECT_TRUE(PlayerView::fit(QRectF(0, 0, 800, 600), PixelSize {0, 1080}).isEmpty());
}

TEST(TransportBar, ReadoutShowsOutputTimes)
{
    EXPECT_EQ(TransportBar::readout(0, 75.5), QStringLiteral("00:00 / 01:15"));
    EXPECT_EQ(TransportBar::readout(61.9, 3725), QStringLiteral("01:01 / 1:02:05"));
}

TEST(EditorInspector, Texts)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList speeds;
    for (const double s : EditDecision::speeds)
        speeds << EditorInspector::speedText(s);
    EXPECT_EQ(speeds, QStringList({"0.5×", "0.75×", "1×", "1.25×", "1.5×", "2×", "3×", "4×"}));

    EXPECT_EQ(EditorInspector::trackName(0, 1), QStringLiteral("Audio"));
    EXPECT_EQ(EditorInspector::trackName(0, 2), QStringLiteral("System audio"));
    EXPECT_EQ(EditorInspector::trackName(1, 2), QStringLiteral("Microphone"));
    EXPECT_EQ(EditorInspector::trackName(2, 3), QStringLiteral("Track 3"));

    EditDecision edit(10);
    EXPECT_EQ(EditorInspector::outputSize(edit, {1920, 1080}), QStringLiteral("1920 × 1080"));
    edit.setCrop(Rect(0.1, 0.1, 0.333, 0.5));
    EXPECT_EQ(EditorInspector::outputSize(edit, {1920, 1080}), QStringLiteral("638 × 540"));

    using Format = EditorModel::ExportFormat;
    EXPECT_EQ(EditorInspector::exportNote(Format::gif, edit),
        QStringLiteral("10 fps, up to 640 pixels, the first 30 seconds. Saved next to the recording."));
    EXPECT_EQ(EditorInspector::exportNote(Format::movie, edit),
        QStringLiteral("Encodes again for speed, crop, or volume. Saved next to the recording."));
    EXPECT_EQ(EditorInspector::exportNote(Format::movie, EditDecision(10)),
        QStringLiteral("Copies the video without encoding again. Saved next to the recording."));
}
