#include "platform/capture/Redirection.h"

#include "platform/capture/CompositingGrab.h"
#include "platform/x11/Connection.h"

#include <mutex>
#include <xcb/composite.h>

namespace capture {

void holdRedirection()
{
    static std::once_flag once;
    static std::unique_ptr<x11::Connection> holder; // the redirection ends with its connection
    std::call_once(once, [] {
        holder = x11::Connection::open();
        if (!holder || !CompositingGrab::available(*holder)) {
            holder.reset();
            return;
        }
        xcb_composite_redirect_subwindows(holder->get(), holder->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(holder->get());
    });
}

} // namespace capture
