/*
 * Opens an X connection together with its default screen and ties closing it to the object's
 * lifetime.
 */
#include "platform/x11/Connection.h"

namespace x11 {

std::unique_ptr<Connection> Connection::open(const char* display)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    // xcb_connect returns an object even on failure, and that too has to be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Screens form a list without random access: screen 1 is one step from the start.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(c, it.data));
}

Connection::Connection(xcb_connection_t* connection, xcb_screen_t* screen)
    : m_connection(connection)
    , m_screen(screen)
{
}

Connection::~Connection()
{
    xcb_disconnect(m_connection);
}

const xcb_query_extension_reply_t* Connection::extension(xcb_extension_t* id) const
{
    // The data belongs to the connection's cache, so callers must not free it.
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(m_connection, id);
    return data && data->present ? data : nullptr;
}

} // namespace x11
