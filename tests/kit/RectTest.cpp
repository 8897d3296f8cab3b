/*
 * Checks that a rectangle given with a negative width or height behaves as the same area written
 * from its top-left corner, in its edges, equality, containment and intersection.
 */
#include "kit/Rect.h"

#include <gtest/gtest.h>

namespace {

TEST(Rect, NegativeSizeReadsAsTheStandardisedRectangle)
{
    // The corner (500, 400) with size (-400, -300) reaches back to (100, 100): minX is 500 - 400 =
    // 100, maxX stays 500, and midX is their mean, 300.
    const Rect flipped(500, 400, -400, -300);
    EXPECT_EQ(flipped.minX(), 100);
    EXPECT_EQ(flipped.maxX(), 500);
    EXPECT_EQ(flipped.midX(), 300);
    EXPECT_EQ(flipped.minY(), 100);
    EXPECT_EQ(flipped.maxY(), 400);
    EXPECT_EQ(flipped.midY(), 250);
    EXPECT_EQ(flipped.width(), 400);
    EXPECT_EQ(flipped.height(), 300);
    EXPECT_EQ(flipped, Rect(100, 100, 400, 300));
    EXPECT_NE(Rect(0, 0, 10, 10), Rect(0, 0, 10, 11));
}

TEST(Rect, ContainsCountsTouchingEdgesAsInside)
{
    const Rect container(0, 0, 1440, 900);
    EXPECT_TRUE(container.contains(container));
    EXPECT_TRUE(container.contains(Rect(1240, 700, 200, 200)));
    // 1241 + 200 = 1441 passes the right edge by one; the case before it ends exactly at 1440 and
    // is inside.
    EXPECT_FALSE(container.contains(Rect(1241, 700, 200, 200)));
    EXPECT_FALSE(container.contains(Rect(-1, 0, 10, 10)));
    EXPECT_TRUE(container.contains(Rect(1440, 900, -200, -200)));
}

TEST(Rect, IntersectionIsTheSharedAreaOrNothing)
{
    struct Case {
        Rect other;
        Rect expected;
    };
    const Rect rect(0, 0, 100, 100);
    const Case cases[] {
        {{50, 50, 100, 100}, {50, 50, 50, 50}},
        {{20, 30, 10, 10}, {20, 30, 10, 10}}, // inside
        {{150, 50, -100, -100}, {50, 0, 50, 50}}, // seen from the other corner
        {{100, 0, 50, 50}, {}}, // touches an edge only
        {{200, 200, 10, 10}, {}},
    };
    // Intersection must not depend on which rectangle asks, so both directions are compared.
    // Rectangles that share just an edge give the default Rect, not one of zero width at that
    // edge.
    for (const Case& c : cases) {
        EXPECT_EQ(rect.intersection(c.other), c.expected) << c.other.origin.x;
        EXPECT_EQ(c.other.intersection(rect), c.expected) << c.other.origin.x;
    }
}

} // namespace
