#pragma once

#include <memory>

namespace x11 {
class Connection;
}

namespace capture {

// While one lives, every top-level window is redirected into its own pixmap (automatically: the
// screen looks as before). Take one before the first overlay panel of a recording shows: a window
// that was under a panel when the redirection began keeps the panel's pixels in its pixmap until it
// paints again, and captures that leave the panel out would show them. Redirection makes the X
// server copy every window's drawing once more, so it is held only while panels or a recording
// need it. Does nothing without an X server with Composite.
class RedirectionHold {
public:
    // Returns once the server redirects.
    RedirectionHold();
    ~RedirectionHold();
    RedirectionHold(const RedirectionHold&) = delete;
    RedirectionHold& operator=(const RedirectionHold&) = delete;

private:
    std::unique_ptr<x11::Connection> m_x; // the redirection ends with its connection
};

} // namespace capture
