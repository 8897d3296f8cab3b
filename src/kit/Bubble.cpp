#include "kit/Bubble.h"

#include <algorithm>

namespace Bubble {
namespace {

// A bubble takes at most four tenths of the container's shorter side.
constexpr double kShareOfShorterSide = 0.4;

// The lower bound first and the upper bound last, so an oversized frame ends flush with the far
// edge.
Rect placedInside(double x, double y, double width, double height, const Rect& container)
{
    return {std::min(container.maxX() - width, std::max(x, container.minX())),
        std::min(container.maxY() - height, std::max(y, container.minY())), width, height};
}

} // namespace

double maxDiameter(const Rect& container)
{
    const double shorter = std::min(container.width(), container.height());
    return std::max(std::min(shorter * kShareOfShorterSide, range.upper), range.lower);
}

double clampDiameter(double diameter, const Rect& container)
{
    return std::min(maxDiameter(container), std::max(diameter, range.lower));
}

Rect frame(const std::optional<Rect>& last, double diameter, const Rect& container)
{
    if (last && container.contains(*last) && last->width() == clampDiameter(last->width(), container))
        return *last;
    const double side = clampDiameter(diameter, container);
    return {container.minX() + inset, container.minY() + inset, side, side};
}

Rect resized(const Rect& frame, double diameter, const Rect& container)
{
    const double side = clampDiameter(diameter, container);
    return placedInside(frame.midX() - side * 0.5, frame.midY() - side * 0.5, side, side, container);
}

Rect keep(const Rect& frame, const Rect& container)
{
    return placedInside(frame.minX(), frame.minY(), frame.width(), frame.height(), container);
}

} // namespace Bubble
