#pragma once

#include <cstdint>
#include <optional>
#include <QImage>
#include <QRect>

// Photographs of what the X server shows, taken on Qt's own connection. Main thread only.
namespace x11 {

// The window's own pixels (any window of the display, by its id), transparent outside a shaped
// window's shape. None when the window is not viewable or the display is not X11.
std::optional<QImage> windowImage(std::uint32_t window);

// A rectangle of the screen in root coordinates (whatever lies on top is in the picture). None
// when the rectangle misses the root window or the display is not X11.
std::optional<QImage> rootImage(const QRect& rect);

// Declares user activity: the screen saver's idle timer starts over and a blanked screen wakes.
void resetScreenSaver();

} // namespace x11
