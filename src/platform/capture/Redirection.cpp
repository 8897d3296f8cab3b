#include "platform/capture/Redirection.h"

#include "platform/capture/CompositingGrab.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Reply.h"

#include <xcb/composite.h>

namespace capture {

RedirectionHold::RedirectionHold()
    : m_x(x11::Connection::open())
{
    if (!m_x || !CompositingGrab::available(*m_x)) {
        m_x.reset();
        return;
    }
    xcb_connection_t* c = m_x->get();
    xcb_composite_redirect_subwindows(c, m_x->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // A round trip: the panel the caller maps next, on its own connection, comes after it.
    x11::get(c, xcb_get_input_focus_reply, xcb_get_input_focus(c));
}

RedirectionHold::~RedirectionHold() = default;

} // namespace capture
