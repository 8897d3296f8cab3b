#pragma once

#include <xcb/xcb.h>

// Internal to src/platform/x11: the services' public headers expose no XCB types.
namespace x11 {

// Qt's own connection to the X server, for services whose events must arrive
// through Qt's event loop; null when the application does not run on X11.
xcb_connection_t* qtConnection();

// The root window of that connection's first screen.
xcb_window_t qtRootWindow();

} // namespace x11
