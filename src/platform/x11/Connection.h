#pragma once

#include <memory>
#include <xcb/xcb.h>

namespace x11 {

// One connection to the X server of $DISPLAY (or of the display named), with its default screen.
// A grabber keeps its own connection: redirections and selections it holds end with it.
class Connection {
public:
    // Null when no X server answers.
    static std::unique_ptr<Connection> open(const char* display = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    // The connection died (the server went away or it saw a protocol error it cannot recover from).
    bool broken() const { return xcb_connection_has_error(m_connection) != 0; }

    // The extension's data when the server has it, else null.
    const xcb_query_extension_reply_t* extension(xcb_extension_t* id) const;

private:
    Connection(xcb_connection_t* connection, xcb_screen_t* screen);

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
};

} // namespace x11
