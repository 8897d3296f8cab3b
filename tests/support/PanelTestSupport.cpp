/*
 * Sends input to the X server and asks it about windows over one XCB connection, separate from
 * Qt's own. Each input step is followed by a short run of the Qt event loop, while the queries
 * block for a reply and turn a missing one into a plain fallback value. ForeignWindow creates its
 * window on the same connection and uses the same queries to wait until the window manager has
 * taken it over.
 */
#include "PanelTestSupport.h"

#include "app/panels/Screens.h"
#include "support/XTestInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <QTest>
#include <xcb/xcb.h>

namespace panels_test {

namespace {

// Spent after each input step, so gestures add up: a click has three steps and takes at least 120
// ms, a drag has seven and takes at least 280 ms.
constexpr int kSettleMs = 40;

// XCB replies are malloc memory owned by the caller, so they need free rather than delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

struct Server {
    xcb_connection_t* connection;
    xcb_window_t root;
};

// Connects on first use and stays connected until the process exits. The server destroys a
// client's windows when its connection closes, so a shorter life would take open ForeignWindows
// with it.
XTestInput& input()
{
    static XTestInput s;
    return s;
}

Server server()
{
    return {input().connection(), input().root()};
}

xcb_atom_t atom(const char* name)
{
    const Server& s = server();
    // The 0 asks the server to create the atom if the name is new, so a property nobody has set
    // yet still gets a valid atom and simply reads as absent.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        s.connection, xcb_intern_atom(s.connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// Lets the program see the input before the next one.
void settle()
{
    QTest::qWait(kSettleMs);
}

// Gives none for a missing window or property, or for items that are not 32 bits wide, but an
// empty list for a property without items; callers check for both.
std::optional<std::vector<quint32>> cardinals(quint32 window, const char* property)
{
    const Server& s = server();
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(s.connection,
        xcb_get_property(s.connection, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply || reply->type == XCB_NONE || reply->format != 32)
        return std::nullopt;
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make three values.
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

void movePointer(Rect::Point point)
{
    const QPointF root = Screens::toQt(point);
    // Rounds to the nearest pixel, as a bare cast would turn 99.6 into 99.
    input().movePointer(static_cast<int>(std::lround(root.x())), static_cast<int>(std::lround(root.y())));
    settle();
}

void pressButton()
{
    input().pressButton();
    settle();
}

void releaseButton()
{
    input().releaseButton();
    settle();
}

void drag(Rect::Point from, Rect::Point to)
{
    movePointer(from);
    pressButton();
    constexpr int kSteps = 4;
    // From x 0 to 100 the pointer stops at 25, 50, 75 and 100, so the program sees motion with the
    // button held, and the release happens on the target.
    for (int i = 1; i <= kSteps; ++i)
        movePointer({from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps});
    releaseButton();
}

void click(Rect::Point point)
{
    movePointer(point);
    pressButton();
    releaseButton();
}

void pressEscape()
{
    input().press(XKey::esc);
    settle();
    input().release(XKey::esc);
    settle();
}

quint32 activeWindow()
{
    const auto active = cardinals(server().root, "_NET_ACTIVE_WINDOW");
    return active && !active->empty() ? active->front() : 0;
}

std::optional<bool> capturable(quint32 window)
{
    const auto mark = cardinals(window, "_QUILLCAST_CAPTURABLE");
    if (!mark || mark->empty())
        return std::nullopt;
    return mark->front() != 0;
}

bool overrideRedirect(quint32 window)
{
    const Server& s = server();
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        s.connection, xcb_get_window_attributes(s.connection, window), nullptr));
    return attributes && attributes->override_redirect;
}

bool viewable(quint32 window)
{
    const Server& s = server();
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        s.connection, xcb_get_window_attributes(s.connection, window), nullptr));
    // Viewable requires every ancestor to be mapped too, so a mapped client inside an unmapped
    // frame gives false.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

quint32 topLevelOf(quint32 window)
{
    const Server& s = server();
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(s.connection, xcb_query_tree(s.connection, window), nullptr));
        // Climbs until the parent is the root. An unframed window returns itself, as does the
        // root, which has no parent; a failed query returns the window reached so far.
        if (!tree || tree->parent == s.root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

std::vector<quint32> stackingOrder()
{
    const Server& s = server();
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(s.connection, xcb_query_tree(s.connection, s.root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The children lie inside the reply, so they are copied out before it is freed.
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

ForeignWindow::ForeignWindow(int x, int y, int width, int height, Kind kind)
{
    const Server& s = server();
    m_id = xcb_generate_id(s.connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(s.connection)).data;
    const quint32 values[] = {screen->white_pixel};
    xcb_create_window(s.connection, XCB_COPY_FROM_PARENT, m_id, s.root, static_cast<qint16>(x),
        static_cast<qint16>(y), static_cast<quint16>(width), static_cast<quint16>(height), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    // Set before mapping, because the window manager reads the type when it starts managing the
    // window.
    if (kind == Kind::dock) {
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(s.connection, XCB_PROP_MODE_REPLACE, m_id, atom("_NET_WM_WINDOW_TYPE"),
            XCB_ATOM_ATOM, 32, 1, &dock);
    }
    xcb_map_window(s.connection, m_id);
    xcb_flush(s.connection);
    // Managed and shown: in the window manager's stacking list, where pickers look, and in a frame
    // that is on screen. Openbox lists a new client before it maps the frame, and a picker takes
    // only viewable frames.
    const quint32 root = s.root;
    (void)QTest::qWaitFor(
        [this, root] {
            // Read again on each poll, since the list changes as the window manager works. A top
            // level other than the window itself shows that it has been put in a frame.
            const auto stacking = cardinals(root, "_NET_CLIENT_LIST_STACKING");
            return cardinals(m_id, "_NET_FRAME_EXTENTS").has_value() && stacking
                && std::find(stacking->begin(), stacking->end(), m_id) != stacking->end()
                && topLevelOf(m_id) != m_id && viewable(m_id);
        },
        10000);
}

ForeignWindow::~ForeignWindow()
{
    const Server& s = server();
    xcb_destroy_window(s.connection, m_id);
    // XCB buffers requests, so without this the window could stay on screen until some later call.
    xcb_flush(s.connection);
}

} // namespace panels_test
