#include "platform/capture/CaptureFilter.h"

#include <unistd.h>

namespace capture {

QRect CaptureFilter::contentRect() const
{
    return kind == Kind::window ? window.frame : display.frame;
}

std::optional<CaptureFilter> CaptureFilter::forWindow(const ShareableContent& content, quint32 windowId)
{
    const Window* w = content.window(windowId);
    if (!w)
        return std::nullopt;
    CaptureFilter filter;
    filter.kind = Kind::window;
    filter.window = *w;
    // The window's own pixels are read, so nothing of ours that covers it can show.
    filter.excludesSelf = content.excludesWindows;
    return filter;
}

std::optional<CaptureFilter> CaptureFilter::forDisplay(
    const ShareableContent& content, quint32 displayId, std::optional<quint32> bubbleWindow)
{
    const Display* d = content.display(displayId);
    if (!d)
        return std::nullopt;
    CaptureFilter filter;
    filter.kind = Kind::display;
    filter.display = *d;
    // This process is always known to itself, whether or not it has a window on screen yet, so it is
    // always left out: panels shown after the start stay out of the picture too.
    filter.excludedPids = {qint64(getpid())};
    for (const Window& w : content.windows) {
        if (!w.ownedBySelf)
            continue;
        const bool kept = w.layer == kNormalLayer || (bubbleWindow && w.id == *bubbleWindow);
        if (kept)
            filter.exceptedWindows.push_back(w.id);
        // Without compositing nothing can be left out, and every window of ours is in the picture.
        if (kept || !content.excludesWindows)
            filter.keptWindows.push_back(w.id);
    }
    filter.excludesSelf = content.excludesWindows;
    return filter;
}

} // namespace capture
