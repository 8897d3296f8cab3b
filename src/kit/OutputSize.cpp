#include "kit/OutputSize.h"

#include "kit/Numeric.h"

#include <algorithm>
#include <cmath>

namespace OutputSize {

PixelSize pixels(Rect::Size points, double scale, Codec codec)
{
    constexpr PixelSize kSmallest {2, 2};
    // Keeps a product that lands a hair below a whole number from losing that pixel.
    constexpr double kNudge = 0.000001;

    const double w = points.width * scale;
    const double h = points.height * scale;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return kSmallest;

    const double byLongSide = maxLongSide(codec) / std::max(w, h);
    const double byArea = std::sqrt(maxPixels(codec) / (w * h));
    const double k = std::min({1.0, byLongSide, byArea});
    return {Numeric::pixelSide(w * k + kNudge), Numeric::pixelSide(h * k + kNudge)};
}

} // namespace OutputSize
