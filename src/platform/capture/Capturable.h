#pragma once

#include <QtGui/qwindowdefs.h>

// Whether a window of ours may appear in recordings.
//
// The mark is the window property _QUILLCAST_CAPTURABLE, type CARDINAL, format 32, one value, on the
// window Qt created (winId()):
//   0  never recorded (the overlay panels: control, countdown, outline, notice, card, picker);
//   1  always recorded, even in a capture that leaves the rest of the application out (the camera
//      bubble);
//   absent: the capture's filter decides (our ordinary windows are kept in display captures only when
//      they were on screen at the start).
// Set it before the window is first shown, so that no frame is taken before the capture knows it.
namespace capture {

// Marks a window made by this process on Qt's own X connection. Does nothing off X11.
void setCapturable(WId window, bool capturable);

} // namespace capture
