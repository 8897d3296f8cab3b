/*
 * Turns seconds into clock text, with the hour part shown only once it is needed.
 */
#include "kit/Clock.h"

#include "kit/Numeric.h"

#include <cinttypes>
#include <cstdio>

namespace Clock {

std::string text(double seconds)
{
    // Negative, NaN and infinite input end as 0; 59.9999999999 becomes 60, giving "01:00".
    const std::int64_t s = std::max<std::int64_t>(0, Numeric::truncated(seconds + Numeric::kTimeSlack));
    char buffer[32];
    if (s >= 3600) {
        std::snprintf(
            buffer, sizeof buffer, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64, s / 60, s % 60);
    }
    return buffer;
}

} // namespace Clock
