/*
 * Both functions flip the y axis by measuring from the top of a display to a rectangle's edge.
 */
#include "kit/ScreenGeometry.h"

namespace ScreenGeometry {

Rect sourceRect(const Rect& area, const Rect& screen)
{
    // On a screen spanning y 0 to 900, an area from 100 to 300 starts 900 - 300 = 600 below the
    // top.
    return {area.minX() - screen.minX(), screen.maxY() - area.maxY(), area.width(), area.height()};
}

Rect appKitRect(const Rect& quartz, double mainHeight)
{
    return {quartz.minX(), mainHeight - quartz.maxY(), quartz.width(), quartz.height()};
}

} // namespace ScreenGeometry
