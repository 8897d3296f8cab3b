#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace x11 {

// One RandR 1.5 monitor: a rectangle of the root that the desktop shows as a screen.
struct Monitor {
    xcb_atom_t name = XCB_NONE; // stable while the monitor exists: the display's identity
    std::string nameText;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

// The active monitors, primary first. A server without RandR 1.5 gives the whole root as one
// primary monitor named after the screen.
std::vector<Monitor> monitors(xcb_connection_t* c, xcb_screen_t* screen);

} // namespace x11
