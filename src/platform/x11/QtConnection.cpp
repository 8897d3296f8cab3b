/*
 * Reaches Qt's X connection through the application object; the root lookup needs a non-null
 * connection, so callers test qtConnection() first.
 */
#include "platform/x11/QtConnection.h"

#include <QGuiApplication>

namespace x11 {

xcb_connection_t* qtConnection()
{
    const auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_window_t qtRootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(qtConnection())).data->root;
}

} // namespace x11
