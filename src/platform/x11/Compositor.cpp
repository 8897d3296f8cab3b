/*
 * Asks the X server through Qt's connection whether the compositing selection has an owner; a
 * missing connection, atom or reply counts as no.
 */
#include "platform/x11/Compositor.h"

#include "platform/x11/QtConnection.h"
#include "platform/x11/Reply.h"

namespace x11 {

bool compositorRunning()
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return false;
    constexpr char kSelection[] = "_NET_WM_CM_S0";
    // The 1 looks the atom up without creating it.
    const auto atom = get(c, xcb_intern_atom_reply, xcb_intern_atom(c, 1, sizeof kSelection - 1, kSelection));
    if (!atom || atom->atom == XCB_NONE)
        return false;
    const auto owner = get(c, xcb_get_selection_owner_reply, xcb_get_selection_owner(c, atom->atom));
    return owner && owner->owner != XCB_NONE;
}

} // namespace x11
