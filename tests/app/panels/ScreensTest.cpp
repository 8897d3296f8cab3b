// The screen rules on plain frames: which screen holds a point, which shares most of a rectangle.
#include "app/panels/Screens.h"

#include <gtest/gtest.h>

namespace {

// Two screens stacked: the primary below, a second one on top of it and shifted right.
const std::vector<Rect> kStacked {{0, 0, 1440, 900}, {200, 900, 1280, 800}};
// Two screens side by side.
const std::vector<Rect> kSideBySide {{0, 0, 1000, 800}, {1000, 0, 1000, 800}};

TEST(Screens, PointOnSharedEdgeBelongsToScreenWhoseTopOrLeftEdgeItIs)
{
    struct Case {
        const std::vector<Rect>* frames;
        Rect::Point point;
        std::optional<std::size_t> screen;
    };
    const Case cases[] = {
        {&kStacked, {500, 900}, 0}, // the primary's top edge (maxY) is inside it
        {&kStacked, {500, 900.5}, 1},
        {&kStacked, {500, 0}, std::nullopt}, // a screen's bottom edge (minY) is outside it
        {&kSideBySide, {1000, 400}, 1}, // the left edge (minX) of the second screen
        {&kSideBySide, {999.9, 400}, 0},
        {&kSideBySide, {2000, 400}, std::nullopt}, // the right edge (maxX) is outside
        {&kStacked, {-5, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Screens::indexWithPoint(*c.frames, c.point), c.screen)
            << "point " << c.point.x << ", " << c.point.y;
    }
}

TEST(Screens, RectangleGoesToScreenSharingMostAreaTiesToTheFirst)
{
    struct Case {
        Rect rect;
        std::size_t screen;
    };
    const Case cases[] = {
        {{900, 100, 200, 100}, 0}, // equal halves on both
        {{950, 100, 200, 100}, 1}, // more on the second
        {{5000, 5000, 10, 10}, 0}, // on no screen: the first listed
        {{1000, 100, 0, 100}, 0}, // touches along an edge only: area 0 everywhere
        {{-100, 850, 50, 50}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Screens::indexContaining(kSideBySide, c.rect), c.screen) << c.rect.origin.x;
}

TEST(Screens, PointsBecomeDevicePixelsAndBack)
{
    EXPECT_EQ(Screens::toPixels(QRectF(720, 0, 720, 900), 1), QRect(720, 0, 720, 900));
    EXPECT_EQ(Screens::toPixels(QRectF(10.25, 20.5, 320.5, 240), 2), QRect(21, 41, 641, 480));
    const Rect::Size points = Screens::toPoints(QSize(2881, 1800), 2);
    EXPECT_EQ(points.width, 1440.5);
    EXPECT_EQ(points.height, 900);
}

} // namespace
