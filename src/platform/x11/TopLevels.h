#pragma once

#include <cstdint>
#include <QRect>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace x11 {

struct Atoms;

// A viewable InputOutput child of the root, with what its application window says about itself.
struct TopLevel {
    xcb_window_t window = XCB_NONE; // the root's child: a window manager's frame or an unmanaged window
    xcb_window_t client = XCB_NONE; // the application's window inside it; `window` itself when unmanaged
    QRect outer; // root pixels, border included: what the window's pixmap covers
    int border = 0;
    bool overrideRedirect = false;
    bool managed = false; // listed in _NET_CLIENT_LIST
    xcb_visualid_t visual = 0;
    uint8_t depth = 0;

    // Read from the client window.
    uint32_t pid = 0; // _NET_WM_PID, 0 when absent
    int capturable = -1; // the capture mark: -1 absent, else its value
    double opacity = 1;
    bool hidden = false;
    bool above = false;
    std::vector<xcb_atom_t> types; // _NET_WM_WINDOW_TYPE
    QRect frame; // the client in root pixels with its border and _NET_FRAME_EXTENTS: title bar included
    std::string title;
    std::string wmClass;
};

// The root's viewable InputOutput children, bottom to top. Windows that vanish while they are read
// are left out.
std::vector<TopLevel> scanTopLevels(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms);

} // namespace x11
