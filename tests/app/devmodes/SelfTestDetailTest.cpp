/*
 * Pins the exact text in which self-test details show numbers, lists, sizes and rectangles, since
 * a changed digit or space fails the comparison.
 */
#include "app/devmodes/SelfTestDetail.h"

#include <gtest/gtest.h>
#include <limits>

TEST(SelfTestDetail, RealsAreTheShortestRoundTripTextWithAFraction)
{
    // Whole values gain ".0", but exponent forms and infinity do not. The sum 0.1 + 0.2 needs all
    // 17 digits, because "0.3" would read back as a different double.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.5, "1.5"},
        {2.0, "2.0"},
        {20, "20.0"},
        {0, "0.0"},
        {-1, "-1.0"},
        {32.0 / 15.0, "2.1333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "1e-07"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelfTestDetail::real(c.value).toStdString(), c.text) << c.value;
}

TEST(SelfTestDetail, ListsSizesAndRectanglesUseTheRealForm)
{
    EXPECT_EQ(SelfTestDetail::list({1.0, 0.6, 1.0}).toStdString(), "[1.0, 0.6, 1.0]");
    EXPECT_EQ(SelfTestDetail::list({}).toStdString(), "[]");
    // Sizes print whole numbers without a fraction, unlike lists and rectangles; an optional adds
    // a wrapper or becomes "nil".
    EXPECT_EQ(
        SelfTestDetail::size(PixelSize {1920, 1080}).toStdString(), "PixelSize(width: 1920, height: 1080)");
    EXPECT_EQ(SelfTestDetail::size(std::optional(PixelSize {400, 300})).toStdString(),
        "Optional(PixelSize(width: 400, height: 300))");
    EXPECT_EQ(SelfTestDetail::size(std::optional<PixelSize>()).toStdString(), "nil");
    EXPECT_EQ(SelfTestDetail::rect(Rect(0, 25, 1440, 875)).toStdString(), "(0.0, 25.0, 1440.0, 875.0)");
    EXPECT_EQ(
        SelfTestDetail::rect(Rect(1136.5, -16, 304, 260)).toStdString(), "(1136.5, -16.0, 304.0, 260.0)");
}
