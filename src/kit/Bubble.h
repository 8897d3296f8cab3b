#pragma once

#include "kit/Rect.h"

#include <optional>

// Sizes and placement of the camera bubble, in global points (origin at the bottom left, y up).
// The bubble's frame is a square whose side is its diameter.
namespace Bubble {

struct DiameterRange {
    double lower;
    double upper;
};

inline constexpr double small = 140;
inline constexpr double medium = 200;
inline constexpr double large = 300;
// 96 is the smallest bubble anywhere, 480 the largest on any container.
inline constexpr DiameterRange range {96, 480};
// Distance of a newly placed bubble from the container's left and bottom edges.
inline constexpr double inset = 32;

double maxDiameter(const Rect& container);
double clampDiameter(double diameter, const Rect& container);

// The remembered frame when it still fits the container, else a new square near its bottom left.
Rect frame(const std::optional<Rect>& last, double diameter, const Rect& container);
// A square of the new diameter around the old frame's centre, kept inside the container.
Rect resized(const Rect& frame, double diameter, const Rect& container);
// The frame moved inside the container; one larger than the container ends flush right and top.
Rect keep(const Rect& frame, const Rect& container);

} // namespace Bubble
