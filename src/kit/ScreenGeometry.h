#pragma once

#include "kit/Rect.h"

// Global screen rectangles have their origin at the bottom left of the primary display with y
// growing upwards; window-server and display-local rectangles have theirs at the top left.
namespace ScreenGeometry {

// An area on a display, both in global coordinates → the area in that display's top-left points.
Rect sourceRect(const Rect& area, const Rect& screen);

// A rectangle in top-left global coordinates → the same rectangle in global coordinates.
Rect appKitRect(const Rect& quartz, double mainHeight);

} // namespace ScreenGeometry
