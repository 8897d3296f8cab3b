#pragma once

#include "platform/capture/Frame.h"
#include "platform/x11/Reply.h"

#include <cstdint>
#include <QPoint>
#include <vector>
#include <xcb/xfixes.h>

namespace capture {

// Draws what the X server leaves out of every image it gives: the pointer, from the XFixes cursor
// image, and a fading ring at each mouse click, from XInput 2 raw button events.
class PointerOverlay {
public:
    PointerOverlay(xcb_connection_t* c, xcb_window_t root, bool cursor, bool clicks);

    // Asks for this frame's pointer; draw() reads the answer.
    void request();
    // Takes the event when it is a click.
    bool handle(const xcb_generic_event_t* event, int64_t nowNs);
    // Paints onto `frame`, whose top-left pixel shows the root's pixel `origin`, one to one.
    void draw(Frame& frame, QPoint origin, int64_t nowNs);

private:
    struct Ring {
        QPoint at;
        int64_t startNs;
        bool placed;
    };

    void drawCursor(Frame& frame, const xcb_xfixes_get_cursor_image_reply_t& image, QPoint origin);
    void drawRing(Frame& frame, QPoint centre, double age);

    xcb_connection_t* m_c;
    bool m_cursor;
    uint8_t m_inputOpcode = 0; // 0: no click events
    bool m_requested = false;
    xcb_xfixes_get_cursor_image_cookie_t m_cookie {};
    std::vector<Ring> m_rings;
};

} // namespace capture
