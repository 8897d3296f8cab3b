#include "kit/Rect.h"

#include <gtest/gtest.h>

namespace {

TEST(Rect, NegativeSizeReadsAsTheStandardisedRectangle)
{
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
    EXPECT_FALSE(container.contains(Rect(1241, 700, 200, 200)));
    EXPECT_FALSE(container.contains(Rect(-1, 0, 10, 10)));
    EXPECT_TRUE(container.contains(Rect(1440, 900, -200, -200)));
}

} // namespace
