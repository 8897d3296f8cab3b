#pragma once

#include "kit/Codec.h"
#include "kit/PixelSize.h"
#include "kit/Rect.h"

namespace OutputSize {

// The pixel size of a capture of `points` on a display with `scale` pixels per point, scaled down
// (never up) to the codec's limits; each side even and at least 2.
PixelSize pixels(Rect::Size points, double scale, Codec codec);

} // namespace OutputSize
