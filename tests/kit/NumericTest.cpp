/*
 * Checks the conversions from floating point to integers and to even pixel sides, above all for
 * values where a plain cast would be undefined.
 */
#include "kit/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TruncationCase {
    double value;
    std::int64_t expected;
};

TEST(Numeric, TruncatesTowardZeroAndSettlesValuesNoCastCanHold)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Finite values too large for the type stop at its nearest limit, while NaN and both
    // infinities become 0.
    const TruncationCase cases[] = {
        {2.9, 2}, {-2.9, -2}, {std::nan(""), 0}, {kInf, 0}, {-kInf, 0}, {1e30, INT64_MAX}, {-1e30, INT64_MIN},
        {9223372036854775808.0, INT64_MAX}, // 2^63, one past the range
        {-9223372036854775808.0, INT64_MIN}, // -2^63 is still inside it
    };
    for (const auto& c : cases)
        EXPECT_EQ(Numeric::truncated(c.value), c.expected) << c.value;
}

TEST(Numeric, PixelSideIsEvenAndAtLeastTwo)
{
    // 101.7 is cut to 101 and then lowered to 100.
    EXPECT_EQ(Numeric::pixelSide(101.7), 100);
    EXPECT_EQ(Numeric::pixelSide(1.0), 2);
    EXPECT_EQ(Numeric::pixelSide(-7.0), 2);
    EXPECT_EQ(Numeric::pixelSide(std::nan("")), 2);
    // Rounds towards negative infinity; going towards zero would give −2.
    EXPECT_EQ(Numeric::evenDown(-3), -4);
}

} // namespace
