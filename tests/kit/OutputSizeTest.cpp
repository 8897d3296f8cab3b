/*
 * Checks the pixel size chosen for a video from a size in points, a scale and a codec. Points
 * times scale is shrunk by one common factor until both the long side and the area fit the codec,
 * then the sides are made even and at least 2. Unusable input gives 2 × 2 instead of an error.
 */
#include "kit/OutputSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct PixelsCase {
    Rect::Size points;
    double scale;
    Codec codec;
    PixelSize expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PixelsCase; without it, a failing case would be printed as raw bytes.
void PrintTo(const PixelsCase& c, std::ostream* os)
{
    *os << c.points.width << "x" << c.points.height << " @" << c.scale << " " << rawValue(c.codec);
}

class OutputSizePixels : public testing::TestWithParam<PixelsCase> { };

TEST_P(OutputSizePixels, ScalesDownToTheCodecLimitsInEvenPixels)
{
    const PixelsCase& c = GetParam();
    const PixelSize size = OutputSize::pixels(c.points, c.scale, c.codec);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// At scale 2, 3840 × 2160 is 7680 × 4320; H.264 allows 4096 on the long side, so the height
// becomes 4320 × 4096 / 7680 = 2304. HEVC takes it unscaled. 1366 × 1.25 is 1707.5, which ends at
// the even 1706.
INSTANTIATE_TEST_SUITE_P(Table, OutputSizePixels,
    testing::Values(PixelsCase {{1512, 982}, 2, Codec::h264, {3024, 1964}},
        PixelsCase {{1512, 982}, 2, Codec::hevc, {3024, 1964}},
        PixelsCase {{3840, 2160}, 2, Codec::h264, {4096, 2304}},
        PixelsCase {{3840, 2160}, 2, Codec::hevc, {7680, 4320}},
        // The area limit is the tighter one: k = 0.375.
        PixelsCase {{8192, 8192}, 1, Codec::h264, {3072, 3072}},
        PixelsCase {{4096, 4096}, 2, Codec::hevc, {5948, 5948}},
        // w·k is 4095.9999999999995 here: the nudge keeps the last pixel.
        PixelsCase {{2080, 1170}, 2, Codec::h264, {4096, 2304}},
        PixelsCase {{1366, 768}, 1.25, Codec::h264, {1706, 960}}, PixelsCase {{1, 1}, 1, Codec::h264, {2, 2}},
        PixelsCase {{3, 3}, 1, Codec::h264, {2, 2}}, PixelsCase {{101, 101}, 1, Codec::h264, {100, 100}},
        PixelsCase {{0, 100}, 1, Codec::h264, {2, 2}}, PixelsCase {{100, -1}, 1, Codec::h264, {2, 2}},
        PixelsCase {{100, 100}, 0, Codec::h264, {2, 2}}, PixelsCase {{kNaN, 100}, 1, Codec::h264, {2, 2}},
        PixelsCase {{100, 100}, kNaN, Codec::hevc, {2, 2}}, PixelsCase {{kInf, 100}, 1, Codec::h264, {2, 2}},
        PixelsCase {{100, 100}, kInf, Codec::hevc, {2, 2}},
        // Finite but so large that w × h overflows: shrinks to the minimum, no UB.
        PixelsCase {{1e200, 1e200}, 1, Codec::h264, {2, 2}}));

} // namespace
