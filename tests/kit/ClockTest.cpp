/*
 * Checks how a number of seconds becomes clock text, including values that no clock can show.
 */
#include "kit/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct ClockCase {
    double seconds;
    const char* expected;
};

TEST(Clock, TextTruncatesAndShowsHoursOnlyFromOneHour)
{
    // Fractions are dropped, not rounded, so 59.999 stays at 00:59. Hours carry no leading zero
    // and do not wrap into days: 360000 / 3600 is 100. Negative and non-finite input reads as
    // zero.
    const ClockCase cases[] = {
        {-3, "00:00"}, {0, "00:00"}, {7.9, "00:07"}, {59.999, "00:59"}, {60, "01:00"}, {3599.5, "59:59"},
        {3599.99, "59:59"}, {3600, "1:00:00"}, {36005, "10:00:05"}, {86399, "23:59:59"},
        {360000, "100:00:00"}, {std::nan(""), "00:00"}, {std::numeric_limits<double>::infinity(), "00:00"},
        {-std::numeric_limits<double>::infinity(), "00:00"},
        {1e30, "2562047788015215:30:07"}, // clamped to the largest whole number of seconds
    };
    for (const auto& c : cases)
        EXPECT_EQ(Clock::text(c.seconds), c.expected) << c.seconds;
}

} // namespace
