#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Every double that becomes a whole number goes through here: in C++ a cast of NaN, an infinity
// or a value outside the int64 range is undefined behaviour, so those are settled first.
namespace Numeric {

inline constexpr double kTwoTo63 = 9223372036854775808.0;

// Times made of sums and quotients of clip lengths land a hair off the value they mean
// (0.5 + 0.5 + 0.3 is 1.2999999999999998): whole seconds and frames are counted this much up.
inline constexpr double kTimeSlack = 1e-9;

// Whether the value is a whole number that an int64 holds exactly as it is.
inline bool isWholeInt64(double value)
{
    return value == std::trunc(value) && value >= -kTwoTo63 && value < kTwoTo63;
}

// Truncates toward zero; NaN and infinities give 0, finite values beyond the range are clamped.
inline std::int64_t truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= kTwoTo63)
        return INT64_MAX;
    if (value < -kTwoTo63)
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

inline std::int64_t evenDown(std::int64_t value)
{
    return value - (value & 1);
}

// A computed pixel side: whole, even, and at least 2.
inline std::int64_t pixelSide(double value)
{
    return std::max<std::int64_t>(2, evenDown(truncated(value)));
}

} // namespace Numeric
