/*
 * Resolves the names of properties, types and states into the numeric atoms kept as members of
 * Atoms. The constructor sends an intern request for each name before it reads the first reply, so
 * waiting for the server happens once for the whole table, not once per name.
 */
#include "platform/x11/Atoms.h"

#include "platform/x11/Reply.h"

#include <array>
#include <cstring>
#include <utility>

namespace x11 {

Atoms::Atoms(xcb_connection_t* c)
{
    // Pairs each name with the member that receives its atom. The array size has to equal the
    // number of rows: with too few rows the rest would hold null names, which strlen below would
    // read.
    const std::array<std::pair<const char*, xcb_atom_t*>, 20> names {{
        {"UTF8_STRING", &utf8String},
        {"WM_STATE", &wmState},
        {"_NET_CLIENT_LIST", &netClientList},
        {"_NET_WM_PID", &netWmPid},
        {"_NET_WM_NAME", &netWmName},
        {"_NET_FRAME_EXTENTS", &netFrameExtents},
        {"_NET_WM_STATE", &netWmState},
        {"_NET_WM_STATE_HIDDEN", &netWmStateHidden},
        {"_NET_WM_STATE_ABOVE", &netWmStateAbove},
        {"_NET_WM_WINDOW_TYPE", &netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &netWmWindowTypeNormal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &netWmWindowTypeDialog},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", &netWmWindowTypeDesktop},
        {"_NET_WM_WINDOW_TYPE_DOCK", &netWmWindowTypeDock},
        {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", &kdeWindowTypeOverride},
        {"_NET_WM_WINDOW_OPACITY", &netWmWindowOpacity},
        {"_NET_WM_CM_S0", &netWmCmS0},
        {"_XROOTPMAP_ID", &xrootpmapId},
        {"ESETROOT_PMAP_ID", &esetrootPmapId},
        {kCapturableAtom, &capturable},
    }};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies;
    // The 0 makes the server create an atom that does not exist yet.
    for (size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(c, 0, std::strlen(names[i].first), names[i].first);
    for (size_t i = 0; i < names.size(); ++i) {
        // A failed request leaves the member at XCB_NONE.
        if (auto reply = get(c, xcb_intern_atom_reply, cookies[i]))
            *names[i].second = reply->atom;
    }
}

} // namespace x11
