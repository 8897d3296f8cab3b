/*
 * Tests the snapshot of windows, displays and applications that a capture is chosen from, and the
 * filters built on it. Each test first puts real windows or monitors on the X server, then queries
 * one snapshot and looks things up in it. A filter made from the snapshot says which of this
 * program's own windows stay in the picture; the last test hands one to a frame source and takes
 * its display away while the source is in use.
 */
#include "CaptureTestSupport.h"

#include "platform/capture/FrameSource.h"
#include "platform/capture/MonotonicClock.h"
#include "platform/capture/Redirection.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <QProcess>
#include <QTest>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace capture;

namespace {

// Runs the tool to its end and then lets the desktop settle, so that a query made right after the
// call sees the new monitors.
int xrandr(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    process.waitForFinished();
    settle();
    return process.exitCode();
}

const Window* find(const ShareableContent& content, WId id)
{
    return content.window(quint32(id));
}

// A window of another program: its own connection, another pid.
class ForeignWindow {
public:
    ForeignWindow(QRect geometry, uint32_t pid)
        : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t background = 0x808080;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(geometry.x()),
            int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        // Owner and title are set before the window is mapped, so both are there when it first
        // appears. The pid is just the number the caller passes, which lets this process stand in
        // for another program.
        const char name[] = "_NET_WM_PID";
        auto* atom = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        std::free(atom);
        xcb_change_property(
            m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 5, "Other");
        xcb_map_window(m_c, m_window);
        // xcb only queues requests; without the flush the window might not be on the server during
        // the wait.
        xcb_flush(m_c);
        settle(300);
    }
    // Closing the connection also destroys the window, as the server frees what a client made when
    // it leaves.
    ~ForeignWindow() { xcb_disconnect(m_c); }
    xcb_window_t id() const { return m_window; }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_window;
};

} // namespace

TEST(ShareableContent, ListsWindowsFrontToBackWithFramesLayersAndOwners)
{
    auto ordinary = showSolid(Qt::green, {100, 100, 300, 200}, WindowKind::managed);
    ForeignWindow foreign({500, 100, 300, 200}, 1);
    // At 30 × 30 it is too small to be picked, yet it must still be listed, as the last check
    // shows.
    auto tiny = showSolid(Qt::blue, {900, 100, 30, 30}, WindowKind::managed);
    auto panel = showSolid(Qt::magenta, {100, 500, 200, 100}, WindowKind::overlay, false);
    const auto content = ShareableContent::query();

    const Window* own = find(content, ordinary->winId());
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->ownedBySelf);
    EXPECT_EQ(own->pid, getpid());
    EXPECT_EQ(own->layer, kNormalLayer);
    EXPECT_EQ(own->frame, ordinary->frameGeometry()) << "the title bar is part of the frame";
    EXPECT_NE(own->frameId, own->id) << "the window manager's frame holds it";

    const Window* other = find(content, foreign.id());
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->ownedBySelf);
    EXPECT_EQ(other->pid, 1);
    EXPECT_EQ(other->title, QStringLiteral("Other"));

    const Window* overlay = find(content, panel->winId());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->layer, kPopUpLayer);
    EXPECT_EQ(overlay->frame, QRect(100, 500, 200, 100));
    EXPECT_EQ(overlay->frameId, overlay->id);
    // Both pointers lead into content.windows, so the distance from data() is the index, and a
    // lower index is nearer the front.
    EXPECT_LT(overlay - content.windows.data(), own - content.windows.data()) << "shown last, so in front";

    EXPECT_TRUE(std::any_of(content.windows.begin(), content.windows.end(), [](const Window& w) {
        return w.layer == kDockLayer;
    })) << "the tray";
    EXPECT_TRUE(std::find(content.applications.begin(), content.applications.end(), getpid())
        != content.applications.end());

    // Only other programs' ordinary windows of at least 40 × 40 can be picked.
    const auto pickable = content.pickable();
    // The three Qt windows belong to this process, which leaves the foreign one. The count of one
    // also needs a desktop where no other program has an ordinary window open.
    ASSERT_EQ(pickable.size(), 1u);
    EXPECT_EQ(pickable.front().id, foreign.id());
    EXPECT_TRUE(find(content, tiny->winId()));
}

TEST(ShareableContent, FiltersTellWhatTheCaptureKeeps)
{
    const RedirectionHold redirection;
    auto settings = showSolid(Qt::green, {100, 100, 300, 200}, WindowKind::managed);
    auto bubble = showSolid(Qt::cyan, {500, 100, 150, 150}, WindowKind::overlay, true);
    auto control = showSolid(Qt::magenta, {100, 500, 200, 100}, WindowKind::overlay, false);
    const auto content = ShareableContent::query();
    ASSERT_TRUE(content.excludesWindows);

    // The bubble is passed as the overlay to keep. The control panel is not, so it is missing from
    // the kept list, while the settings window stays without being named. The list runs front to
    // back, so the bubble comes first.
    const auto display
        = CaptureFilter::forDisplay(content, content.primaryDisplay()->id, quint32(bubble->winId()));
    ASSERT_TRUE(display);
    EXPECT_TRUE(display->excludesSelf);
    EXPECT_EQ(
        display->keptWindows, (std::vector<quint32> {quint32(bubble->winId()), quint32(settings->winId())}));
    EXPECT_EQ(display->contentRect(), content.primaryDisplay()->frame);

    const auto withoutBubble = CaptureFilter::forDisplay(content, content.primaryDisplay()->id, std::nullopt);
    EXPECT_EQ(withoutBubble->keptWindows, std::vector<quint32> {quint32(settings->winId())});

    // A capture of one window takes its area from the window's frame, title bar included, and
    // lists no kept windows, even though this window is the program's own.
    const auto window = CaptureFilter::forWindow(content, quint32(settings->winId()));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->excludesSelf);
    EXPECT_TRUE(window->keptWindows.empty());
    EXPECT_EQ(window->contentRect(), settings->frameGeometry());

    EXPECT_FALSE(CaptureFilter::forWindow(content, 0x7fffffff)) << "a window that closed";
    EXPECT_FALSE(CaptureFilter::forDisplay(content, 0x7fffffff, std::nullopt)) << "a display that is gone";
}

class Monitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two monitors of 720 × 900 side by side, the second from x = 720; the numbers after the
        // slashes are millimetres. Only the first gets an output, "none" makes the second a
        // monitor without one.
        ASSERT_EQ(xrandr({"--setmonitor", "LEFT", "720/190x900/240+0+0", "screen"}), 0);
        ASSERT_EQ(xrandr({"--setmonitor", "RIGHT", "720/190x900/240+720+0", "none"}), 0);
    }
    void TearDown() override
    {
        // The exit codes are ignored here because a test may have deleted RIGHT already.
        xrandr({"--delmonitor", "LEFT"});
        xrandr({"--delmonitor", "RIGHT"});
    }
};

TEST_F(Monitors, AreTheDisplaysAndADisplayThatGoesEndsItsCapture)
{
    const auto content = ShareableContent::query();
    ASSERT_EQ(content.displays.size(), 2u);
    const auto right = std::find_if(content.displays.begin(), content.displays.end(),
        [](const capture::Display& d) { return d.name == QStringLiteral("RIGHT"); });
    ASSERT_NE(right, content.displays.end());
    EXPECT_EQ(right->frame, QRect(720, 0, 720, 900));
    EXPECT_EQ(std::count_if(content.displays.begin(), content.displays.end(),
                  [](const capture::Display& d) { return d.primary; }),
        1);
    EXPECT_TRUE(content.displays.front().primary);

    const auto filter = CaptureFilter::forDisplay(content, right->id, std::nullopt).value();
    auto source = makeFrameSource(filter, plainConfig(QSize(720, 900)));
    // No value means that the capture goes on; a text is the reason it ended.
    EXPECT_EQ(source->update(monotonicNs()), std::nullopt);
    const FramePtr frame = source->grab(monotonicNs());
    ASSERT_TRUE(frame);
    EXPECT_EQ(QSize(frame->width, frame->height), QSize(720, 900));

    ASSERT_EQ(xrandr({"--delmonitor", "RIGHT"}), 0);
    // Displays are looked at once a second.
    std::optional<QString> reason;
    // It is update that notices the loss, so it has to be called again and again; 3 s leaves room
    // for more than one look.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            reason = source->update(monotonicNs());
            return reason.has_value();
        },
        3000));
    EXPECT_EQ(reason, QStringLiteral("The display is gone."));
}
