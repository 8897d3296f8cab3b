#pragma once

#include <xcb/xcb.h>

namespace x11 {

// The window property that marks whether a window of ours may appear in recordings
// (see capture/Capturable.h for its values).
inline constexpr char kCapturableAtom[] = "_QUILLCAST_CAPTURABLE";

// The atoms the capture layer reads, interned in one round trip.
struct Atoms {
    explicit Atoms(xcb_connection_t* c);

    xcb_atom_t utf8String = XCB_NONE;
    xcb_atom_t wmState = XCB_NONE;
    xcb_atom_t netClientList = XCB_NONE;
    xcb_atom_t netWmPid = XCB_NONE;
    xcb_atom_t netWmName = XCB_NONE;
    xcb_atom_t netFrameExtents = XCB_NONE;
    xcb_atom_t netWmState = XCB_NONE;
    xcb_atom_t netWmStateHidden = XCB_NONE;
    xcb_atom_t netWmStateAbove = XCB_NONE;
    xcb_atom_t netWmWindowType = XCB_NONE;
    xcb_atom_t netWmWindowTypeNormal = XCB_NONE;
    xcb_atom_t netWmWindowTypeDialog = XCB_NONE;
    xcb_atom_t netWmWindowTypeDesktop = XCB_NONE;
    xcb_atom_t netWmWindowTypeDock = XCB_NONE;
    xcb_atom_t kdeWindowTypeOverride = XCB_NONE; // a hint Qt adds; not a type of its own
    xcb_atom_t netWmWindowOpacity = XCB_NONE;
    xcb_atom_t netWmCmS0 = XCB_NONE;
    xcb_atom_t xrootpmapId = XCB_NONE;
    xcb_atom_t esetrootPmapId = XCB_NONE;
    xcb_atom_t capturable = XCB_NONE;
};

} // namespace x11
