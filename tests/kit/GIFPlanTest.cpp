/*
 * Checks that GIF frame times start at 0, step by 1/fps and stop at the 30 s limit. A length or
 * rate that gives no usable plan still has to yield the single frame at 0.
 */
#include "kit/GIFPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct PlanCase {
    double duration;
    double fps;
    std::size_t count;
    // Time of the last frame, (count - 1) / fps: 20 frames at 10 fps end at 1.9.
    double last;
};

TEST(GIFPlan, TimesStepByOneFrameUpToTheLimitWithAtLeastOneFrame)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const PlanCase cases[] = {
        {2, 10, 20, 1.9},
        {45, 10, 300, 29.9},
        {0.05, 10, 1, 0},
        {29.95, 10, 299, 29.8},
        {0, 10, 1, 0},
        {-4, 10, 1, 0},
        {kNaN, 10, 1, 0},
        {2, 0, 1, 0},
        {2, -10, 1, 0},
        {2, kNaN, 1, 0},
        {2, kInf, 1, 0},
        {kInf, 10, 300, 29.9},
        // Lengths of clips added up come out a hair under 1.3 s and, at 2×, under 6 s.
        {0.5 + 0.5 + (1.9 - 1.6), 10, 13, 1.2},
        {((5 - 0.4) + (19.4 - 12)) / 2, 10, 60, 5.9},
    };
    for (const auto& c : cases) {
        const std::vector<double> times = GIFPlan::times(c.duration, c.fps, 30);
        ASSERT_EQ(times.size(), c.count) << c.duration << " at " << c.fps;
        EXPECT_EQ(times.front(), 0);
        EXPECT_NEAR(times.back(), c.last, 1e-12) << c.duration << " at " << c.fps;
        // Skipped for a single frame, so the rows with a zero or NaN rate never divide by it.
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_DOUBLE_EQ(times[i], static_cast<double>(i) / c.fps);
    }
}

} // namespace
