#pragma once

#include <vector>

namespace GIFPlan {

// Output times of a GIF's frames: i ÷ fps for the whole frames in min(duration, maxSeconds), at
// least one frame; a length a hair short of a whole frame from floating point counts it. A rate
// that is not a positive finite number gives the single frame [0].
std::vector<double> times(double duration, double fps, double maxSeconds);

} // namespace GIFPlan
