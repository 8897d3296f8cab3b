#pragma once

#include "platform/capture/CaptureFilter.h"
#include "platform/capture/Frame.h"
#include "platform/capture/StreamConfiguration.h"

#include <atomic>
#include <memory>
#include <QColor>
#include <QRect>
#include <QWidget>
#include <thread>
#include <xcb/xcb.h>

// Windows of a known colour on the test's X server, shown the way the application shows its own.
enum class WindowKind {
    managed, // an ordinary window, framed by the window manager
    overlay, // override-redirect, like the overlay panels and the camera bubble
};

// A solid window, mapped and painted when this returns. `capturable` sets the capture mark.
std::unique_ptr<QWidget> showSolid(
    QColor colour, QRect geometry, WindowKind kind, std::optional<bool> capturable = std::nullopt);
// A window of another client that paints itself once and never again, not even when uncovered
// (background None), as some programs do: whatever lands in its pixels stays there.
// Override-redirect, so it is a top-level window of its own.
class PaintedOnceWindow {
public:
    PaintedOnceWindow(QColor colour, QRect geometry);
    ~PaintedOnceWindow();
    PaintedOnceWindow(const PaintedOnceWindow&) = delete;
    PaintedOnceWindow& operator=(const PaintedOnceWindow&) = delete;
    quint32 id() const { return m_id; }

private:
    xcb_connection_t* m_connection;
    quint32 m_id = 0;
};

// Whether a top-level window is redirected into a pixmap of its own now.
bool redirected(quint32 window);

// Lets Qt, the window manager and the X server catch up.
void settle(int ms = 200);

// A filter for the primary display as the recorder makes it; `bubble` is kept.
capture::CaptureFilter primaryDisplayFilter(std::optional<quint32> bubble = std::nullopt);
// A configuration without pointer and sound, at `size`.
capture::StreamConfiguration plainConfig(QSize size);

// The colour of a frame's pixel.
QColor pixelAt(const capture::Frame& frame, QPoint at);
// Whether two colours differ by at most `tolerance` in every channel (movies are compressed).
bool near(QColor a, QColor b, int tolerance = 24);

// Moves the pointer and clicks through XTest, as a person would.
void movePointer(QPoint at);
void click();

// Plays a sine into the default output through a low-latency stream while it exists.
class TonePlayer {
public:
    explicit TonePlayer(double frequency);
    ~TonePlayer();

private:
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};
