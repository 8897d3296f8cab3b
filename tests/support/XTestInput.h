#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

// X keycodes of the test keyboard (evdev + 8).
namespace XKey {
constexpr std::uint8_t esc = 9;
constexpr std::uint8_t f5 = 71;
constexpr std::uint8_t f12 = 96;
constexpr std::uint8_t control = 37;
constexpr std::uint8_t alt = 64;
constexpr std::uint8_t shift = 50;
constexpr std::uint8_t super = 133;
constexpr std::uint8_t capsLock = 66;
constexpr std::uint8_t numLock = 77;
} // namespace XKey

// Another client of the test's X server: types keys and moves and clicks the pointer through
// XTest as a person would, and can hold grabs of its own. Every input returns once the server
// has handled it.
class XTestInput {
public:
    XTestInput()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }

    bool connected() const { return !xcb_connection_has_error(m_connection.get()); }
    xcb_connection_t* connection() const { return m_connection.get(); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

    void press(std::uint8_t keycode) { fake(XCB_KEY_PRESS, keycode); }
    void release(std::uint8_t keycode) { fake(XCB_KEY_RELEASE, keycode); }
    // In X root coordinates.
    void movePointer(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, root(), x, y); }
    void pressButton(std::uint8_t button = 1) { fake(XCB_BUTTON_PRESS, button); }
    void releaseButton(std::uint8_t button = 1) { fake(XCB_BUTTON_RELEASE, button); }

    // Holds the modifiers, presses and releases the key, lets go of the modifiers.
    void type(std::uint8_t keycode, std::initializer_list<std::uint8_t> modifiers = {})
    {
        for (std::uint8_t modifier : modifiers)
            press(modifier);
        press(keycode);
        release(keycode);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            release(*it);
    }

    // Returns when the server has handled every request sent so far.
    void sync() const
    {
        std::free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    }

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };

    void fake(std::uint8_t type, std::uint8_t detail, xcb_window_t window = XCB_NONE, int x = 0, int y = 0)
    {
        xcb_test_fake_input(connection(), type, detail, XCB_CURRENT_TIME, window,
            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        sync();
    }

    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
};

// Runs the event loop for a while, so that queued X events are handled.
inline void processEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}
