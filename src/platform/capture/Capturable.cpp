/*
 * Stores a window's recording mark as an X property, returning silently without X11, a window or
 * an atom.
 */
#include "platform/capture/Capturable.h"

#include "platform/x11/Atoms.h"
#include "platform/x11/Reply.h"

#include <cstring>
#include <QGuiApplication>

namespace capture {

void setCapturable(WId window, bool capturable)
{
    auto* x11App = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11App || !window)
        return;
    xcb_connection_t* c = x11App->connection();
    // The 0 lets the server create the atom when no client has interned it yet.
    auto atom = x11::get(c, xcb_intern_atom_reply,
        xcb_intern_atom(c, 0, std::strlen(x11::kCapturableAtom), x11::kCapturableAtom));
    if (!atom)
        return;
    const uint32_t value = capturable ? 1 : 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), atom->atom,
        XCB_ATOM_CARDINAL, 32, 1, &value);
    // Xcb only queues the request; flushing sends it now.
    xcb_flush(c);
}

} // namespace capture
