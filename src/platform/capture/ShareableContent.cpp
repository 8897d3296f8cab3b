/*
 * Builds the snapshot over a connection of its own that closes when the query ends: first the
 * monitors, then the top-level windows, each sorted into a layer from its type and state. The
 * lookups and the pick list then work on the stored vectors without asking the server again. The
 * pointers they return lead into those vectors, so they last only while the snapshot lives and its
 * lists are not changed.
 */
#include "platform/capture/ShareableContent.h"

#include "platform/capture/CaptureError.h"
#include "platform/capture/CompositingGrab.h"
#include "platform/x11/Atoms.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Monitors.h"
#include "platform/x11/TopLevels.h"

#include <algorithm>
#include <QtConcurrent>
#include <unistd.h>

namespace capture {

namespace {

constexpr int kMinimumPickableSide = 40;

// The window manager honours the first type it knows; Qt lists a hint of KDE's before the real type.
int layerOf(const x11::TopLevel& t, const x11::Atoms& a)
{
    // Decided before the type is looked at, so an unmanaged window is a pop-up whatever type it
    // declares.
    if (t.overrideRedirect)
        return kPopUpLayer;
    auto type = std::find_if(
        t.types.begin(), t.types.end(), [&](xcb_atom_t atom) { return atom != a.kdeWindowTypeOverride; });
    if (type != t.types.end()) {
        if (*type == a.netWmWindowTypeDesktop)
            return kDesktopLayer;
        if (*type == a.netWmWindowTypeDock)
            return kDockLayer;
        if (*type != a.netWmWindowTypeNormal && *type != a.netWmWindowTypeDialog)
            return kFloatingLayer;
    }
    // Reached without a usable type, or with a normal or dialog one; only the above state can
    // still lift the window.
    return t.above ? kFloatingLayer : kNormalLayer;
}

} // namespace

ShareableContent ShareableContent::query()
{
    auto connection = x11::Connection::open();
    if (!connection)
        throw CaptureError(QStringLiteral("No display is available for recording."));
    xcb_connection_t* c = connection->get();
    const x11::Atoms atoms(c);
    const qint64 self = getpid();

    ShareableContent content;
    content.excludesWindows = CompositingGrab::chosen(*connection);
    for (const x11::Monitor& m : x11::monitors(c, connection->screen()))
        content.displays.push_back(
            {m.name, QString::fromStdString(m.nameText), QRect(m.x, m.y, m.width, m.height), m.primary});

    const auto tops = x11::scanTopLevels(c, connection->root(), atoms);
    // The scan lists the windows bottom to top, so walking it backwards gives front to back, for
    // the applications as well.
    for (auto t = tops.rbegin(); t != tops.rend(); ++t) {
        if (t->hidden)
            continue;
        Window w;
        w.id = t->client;
        w.frameId = t->window;
        w.pid = t->pid;
        w.title = QString::fromStdString(t->title);
        w.appClass = QString::fromStdString(t->wmClass);
        w.frame = t->frame;
        w.layer = layerOf(*t, atoms);
        w.opacity = t->opacity;
        // A pid of 0 means unknown: it neither marks the window as ours nor enters the application
        // list.
        w.ownedBySelf = t->pid != 0 && t->pid == self;
        if (w.pid != 0
            && std::find(content.applications.begin(), content.applications.end(), w.pid)
                == content.applications.end())
            content.applications.push_back(w.pid);
        content.windows.push_back(std::move(w));
    }
    // Checked after the last request, because replies missing on a lost connection could otherwise
    // pass for a desktop with fewer windows.
    if (connection->broken())
        throw CaptureError(QStringLiteral("The connection to the display was lost."));
    return content;
}

QFuture<ShareableContent> ShareableContent::queryAsync()
{
    return QtConcurrent::run(&ShareableContent::query);
}

const Display* ShareableContent::display(quint32 id) const
{
    auto it = std::find_if(displays.begin(), displays.end(), [id](const Display& d) { return d.id == id; });
    return it == displays.end() ? nullptr : &*it;
}

const Display* ShareableContent::primaryDisplay() const
{
    // Does not look at the primary flag; it relies on the monitors having been listed primary
    // first.
    return displays.empty() ? nullptr : &displays.front();
}

const Window* ShareableContent::window(quint32 id) const
{
    // Matches the application's window, not frameId, so the id of a window manager's frame finds
    // nothing.
    auto it = std::find_if(windows.begin(), windows.end(), [id](const Window& w) { return w.id == id; });
    return it == windows.end() ? nullptr : &*it;
}

std::vector<Window> ShareableContent::pickable() const
{
    std::vector<Window> result;
    std::copy_if(windows.begin(), windows.end(), std::back_inserter(result), [](const Window& w) {
        return w.layer == kNormalLayer && !w.ownedBySelf && w.opacity > 0
            && w.frame.width() >= kMinimumPickableSide && w.frame.height() >= kMinimumPickableSide;
    });
    return result;
}

} // namespace capture
