/*
 * Spaces frame times evenly from 0 over the capped length.
 */
#include "kit/GIFPlan.h"

#include "kit/Numeric.h"

#include <algorithm>
#include <cmath>

namespace GIFPlan {

std::vector<double> times(double duration, double fps, double maxSeconds)
{
    if (!std::isfinite(fps) || !(fps > 0))
        return {0};
    // At 10 fps, 1.2999999999999998 s still gives 13 frames; a zero length gives one.
    const std::int64_t count = std::max<std::int64_t>(
        1, Numeric::truncated(std::floor(fps * std::min(duration, maxSeconds) + Numeric::kTimeSlack)));
    std::vector<double> frames;
    frames.reserve(static_cast<std::size_t>(count));
    // Dividing the index keeps rounding errors from adding up.
    for (std::int64_t i = 0; i < count; ++i)
        frames.push_back(static_cast<double>(i) / fps);
    return frames;
}

} // namespace GIFPlan
