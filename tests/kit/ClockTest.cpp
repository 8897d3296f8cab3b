#include "kit/Clock.h"
#include "kit/EditDecision.h"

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

// Lengths are sums of clip lengths, which come out a hair under the whole seconds they are.
TEST(Clock, TheLengthOfAnEditIsItsWholeSeconds)
{
    EditDecision edit(20); // kept 0.4–5 s and 12–19.4 s: 12 s
    edit.split(5);
    edit.split(12);
    edit.deleteClip(edit.clips()[1].id);
    edit.trim(edit.clips()[0].id, 0.4, std::nullopt);
    edit.trim(edit.clips()[1].id, std::nullopt, 19.4);
    ASSERT_LT(edit.outputDuration(), 12);
    EXPECT_EQ(Clock::text(edit.outputDuration()), "00:12");
    EXPECT_EQ(Clock::text(4.8 + 6 * (1.0 / 30)), "00:05") << "six steps of a frame from 4.8 s";
}

} // namespace
