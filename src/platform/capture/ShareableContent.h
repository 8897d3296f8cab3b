#pragma once

#include <optional>
#include <QFuture>
#include <QRect>
#include <QString>
#include <vector>

namespace capture {

// A screen of the desktop: one RandR monitor, a rectangle of the root.
struct Display {
    quint32 id = 0; // the monitor's name atom: stable while the monitor exists
    QString name;
    QRect frame; // root pixels, top-left origin
    bool primary = false;
};

// Stacking layers, in the order a desktop shows them.
enum Layer : int {
    kDesktopLayer = -1000, // the desktop's own background window
    kNormalLayer = 0, // ordinary application windows and dialogs
    kFloatingLayer = 3, // kept above ordinary windows (utility windows, "always on top")
    kDockLayer = 25, // panels and docks
    kPopUpLayer = 101, // windows the window manager does not manage: menus, tooltips, overlays
};

// An on-screen window.
struct Window {
    quint32 id = 0; // the application's window (what a picker lists and a window capture takes)
    quint32 frameId = 0; // the root's child holding it: the window manager's frame, or the window itself
    qint64 pid = 0; // the owning process (_NET_WM_PID), 0 when it does not say
    QString title;
    QString appClass;
    QRect frame; // root pixels, the window manager's frame and title bar included
    int layer = kNormalLayer;
    double opacity = 1;
    bool ownedBySelf = false; // made by this process
};

// What can be recorded right now: one snapshot of the displays and the on-screen windows.
struct ShareableContent {
    std::vector<Display> displays; // primary first
    std::vector<Window> windows; // front to back
    std::vector<qint64> applications; // the distinct known pids of `windows`, in window order
    // Whether captures can leave windows out of the picture (the X server composites for us).
    bool excludesWindows = false;

    // Blocks for a few round trips to the X server. Throws CaptureError when no display answers.
    static ShareableContent query();
    // query() on a worker thread.
    static QFuture<ShareableContent> queryAsync();

    const Display* display(quint32 id) const;
    const Display* primaryDisplay() const;
    const Window* window(quint32 id) const;
    // The windows a person may pick to record, front to back: other applications' ordinary windows
    // of at least 40 × 40 pixels that are not fully transparent.
    std::vector<Window> pickable() const;
};

} // namespace capture
