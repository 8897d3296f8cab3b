/*
 * Checks the two conversions between coordinates that count y upwards and those that count it
 * downwards, including rectangles with negative sizes.
 */
#include "kit/ScreenGeometry.h"

#include <gtest/gtest.h>

namespace {

struct SourceRectCase {
    Rect area;
    Rect screen;
    Rect expected;
};

TEST(ScreenGeometry, SourceRectIsMeasuredFromTheDisplaysTopLeft)
{
    // The new y is the distance from the screen's top to the area's top: for the second case (-200
    // + 1080) - (0 + 100) = 780, while x is 1540 - 1440 = 100.
    const SourceRectCase cases[] = {
        {{100, 100, 400, 300}, {0, 0, 1440, 900}, {100, 500, 400, 300}},
        {{1540, 0, 200, 100}, {1440, -200, 1920, 1080}, {100, 780, 200, 100}},
        {{500, 400, -400, -300}, {0, 0, 1440, 900}, {100, 500, 400, 300}},
    };
    for (const auto& c : cases) {
        const Rect result = ScreenGeometry::sourceRect(c.area, c.screen);
        EXPECT_EQ(result, c.expected) << c.area.origin.x << "," << c.area.origin.y;
        EXPECT_GE(result.size.width, 0);
    }
}

TEST(ScreenGeometry, AppKitRectFlipsAroundTheMainDisplayHeight)
{
    // The rectangle's lower edge becomes its origin: 900 - (20 + 200) = 680.
    EXPECT_EQ(ScreenGeometry::appKitRect({10, 20, 300, 200}, 900), Rect(10, 680, 300, 200));
    EXPECT_EQ(ScreenGeometry::appKitRect({310, 220, -300, -200}, 900), Rect(10, 680, 300, 200));
    // A window on a display above the main one has a negative top-left y.
    EXPECT_EQ(ScreenGeometry::appKitRect({0, -500, 100, 100}, 900), Rect(0, 1300, 100, 100));
}

} // namespace
