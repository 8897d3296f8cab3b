/*
 * Turns raw X events on the root into one queued signal. The constructor widens the root's event
 * mask and installs the object as a native event filter; the filter then picks out configure and
 * map events and starts a zero timer, whose callback emits the signal. The order itself is not
 * tracked: topLevels() asks the server anew on each call.
 */
#include "platform/x11/StackingWatch.h"

#include "platform/x11/QtConnection.h"
#include "platform/x11/Reply.h"

#include <QCoreApplication>
#include <QTimer>

namespace x11 {

StackingWatch& StackingWatch::shared()
{
    // Created on first use and never deleted. The connection is looked up only in the constructor,
    // so the first call must come after the application object exists.
    static StackingWatch* watch = new StackingWatch;
    return *watch;
}

StackingWatch::StackingWatch()
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return;
    const xcb_window_t root = qtRootWindow();
    // Add to the events Qt already selects on the root; replacing them would blind Qt.
    const auto attributes = get(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, root));
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

std::vector<quint32> StackingWatch::topLevels()
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return {};
    const auto tree = get(c, xcb_query_tree_reply, xcb_query_tree(c, qtRootWindow()));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

bool StackingWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; without it 150 becomes 22, a configure
    // notify.
    const uint8_t type = event->response_type & 0x7f;
    const xcb_window_t root = qtRootWindow();
    // The event field names the window the event was selected on, so the same kinds of event
    // reported for Qt's own windows are ignored.
    const bool onRoot = (type == XCB_CONFIGURE_NOTIFY
                            && reinterpret_cast<const xcb_configure_notify_event_t*>(event)->event == root)
        || (type == XCB_MAP_NOTIFY && reinterpret_cast<const xcb_map_notify_event_t*>(event)->event == root);
    if (onRoot && !m_pending) {
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the signal, so a change that arrives while the slots run starts
            // another round.
            m_pending = false;
            emit restacked();
        });
    }
    return false;
}

} // namespace x11
