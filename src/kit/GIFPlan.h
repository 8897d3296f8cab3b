#pragma once

#include <vector>

namespace GIFPlan {

// Output times of a GIF's frames: i ÷ fps for the whole frames in min(duration, maxSeconds), at
// least one frame. A rate that is not a positive finite number gives the single frame [0].
std::vector<double> times(double duration, double fps, double maxSeconds);

} // namespace GIFPlan
