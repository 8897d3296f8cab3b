/*
 * Puts windows of known colour, pointer events and a sine tone into the test session, and reads
 * pixels back from captured frames. Qt windows and the round trip in settle() use Qt's own X
 * connection, while PaintedOnceWindow opens a second one, so that the server sees it as another
 * client. Helpers that show a window or act on the pointer settle before they return, so a test
 * can grab right after them; a test that moves or hides a window itself has to call settle().
 */
#include "CaptureTestSupport.h"

#include "fixtures/Tone.h"
#include "platform/capture/Capturable.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <QGuiApplication>
#include <QPalette>
#include <QTest>
#include <xcb/composite.h>

namespace {

xcb_connection_t* qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

XTestInput& input()
{
    static XTestInput s;
    return s;
}

} // namespace

std::unique_ptr<QWidget> showSolid(
    QColor colour, QRect geometry, WindowKind kind, std::optional<bool> capturable)
{
    Qt::WindowFlags flags = Qt::Window;
    if (kind == WindowKind::overlay)
        flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
            | Qt::WindowDoesNotAcceptFocus;
    auto window = std::make_unique<QWidget>(nullptr, flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(geometry);
    // winId() creates the native window, so the mark is in place before the window is first
    // mapped. Without a value no mark is set at all, which is a different case from false.
    if (capturable)
        capture::setCapturable(window->winId(), *capturable);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        ADD_FAILURE() << "the test window did not show";
    settle();
    return window;
}

PaintedOnceWindow::PaintedOnceWindow(QColor colour, QRect geometry)
    : m_connection(xcb_connect(nullptr, nullptr))
{
    xcb_connection_t* c = m_connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_id = xcb_generate_id(c);
    // The values must follow the order of the mask's bits: background pixmap first, then
    // override-redirect.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_id, screen->root, int16_t(geometry.x()),
        int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT,
        values);
    xcb_map_window(c, m_id);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // rgb() carries alpha in its top byte: red is 0xffff0000 and becomes the pixel 0xff0000.
    const uint32_t pixel = colour.rgb() & 0xffffff;
    xcb_create_gc(c, gc, m_id, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t all {0, 0, uint16_t(geometry.width()), uint16_t(geometry.height())};
    xcb_poly_fill_rectangle(c, m_id, gc, 1, &all);
    xcb_free_gc(c, gc);
    // The reply comes only after the server has handled the fill. settle() cannot stand in for
    // this, as it asks on Qt's connection.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    settle();
}

PaintedOnceWindow::~PaintedOnceWindow()
{
    xcb_destroy_window(m_connection, m_id);
    xcb_disconnect(m_connection); // waits for nothing: the server destroys it in order
}

bool redirected(quint32 window)
{
    xcb_connection_t* c = qtConnection();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // Only a redirected window has a pixmap to name.
    xcb_generic_error_t* error
        = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap));
    // An unmapped window fails here as well, so it counts as not redirected.
    if (error) {
        std::free(error);
        return false;
    }
    xcb_free_pixmap(c, pixmap);
    return true;
}

void settle(int ms)
{
    xcb_connection_t* c = qtConnection();
    std::free(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has done all we asked
    QTest::qWait(ms);
}

capture::CaptureFilter primaryDisplayFilter(std::optional<quint32> bubble)
{
    // Windows shown after this query are not in the filter's lists.
    const auto content = capture::ShareableContent::query();
    return capture::CaptureFilter::forDisplay(content, content.primaryDisplay()->id, bubble).value();
}

capture::StreamConfiguration plainConfig(QSize size)
{
    capture::StreamConfiguration config;
    config.size = size;
    config.showsCursor = false;
    return config;
}

QColor pixelAt(const capture::Frame& frame, QPoint at)
{
    // Rows are stride bytes apart and pixels 4 bytes, stored blue, green, red: with a stride of
    // 5120, (3, 2) starts at byte 10252.
    const uint8_t* p = frame.data + size_t(at.y()) * frame.stride + size_t(at.x()) * 4;
    return QColor(p[2], p[1], p[0]);
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

void movePointer(QPoint at)
{
    input().movePointer(at.x(), at.y());
    settle(50);
}

void click()
{
    input().pressButton();
    input().releaseButton();
    settle(50);
}

TonePlayer::TonePlayer(double frequency)
{
    m_thread = std::thread([this, frequency] {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
        pa_buffer_attr attributes {};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = 960 * sizeof(float); // 20 ms: the null sink then runs in short blocks
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        int error = 0;
        pa_simple* out = pa_simple_new(nullptr, "capture tests", PA_STREAM_PLAYBACK, nullptr, "tone", &spec,
            nullptr, &attributes, &error);
        // Without a server the player stays silent and the test goes on.
        if (!out)
            return;
        // The running sample position keeps the wave unbroken from block to block: 0, 480, 960,
        // each step 10 ms. The blocking write paces the loop, so m_stop is looked at about once a
        // block.
        for (long at = 0; !m_stop; at += 480) {
            const auto block = fixtures::sine(frequency, 48000, at, 480);
            if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0)
                break;
        }
        pa_simple_free(out);
    });
}

TonePlayer::~TonePlayer()
{
    // The flag has to come first, or join() would wait for a loop that does not end.
    m_stop = true;
    m_thread.join();
}
