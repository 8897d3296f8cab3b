#pragma once

#include "platform/capture/ShareableContent.h"

#include <optional>
#include <vector>

namespace capture {

// What a capture shows: one window, or one display without some applications' windows.
struct CaptureFilter {
    enum class Kind { display, window };

    Kind kind = Kind::display;
    Display display; // display captures
    Window window; // window captures
    std::vector<qint64> excludedPids; // display captures: applications left out
    std::vector<quint32> exceptedWindows; // their windows that are kept all the same

    // What a capture with this filter really does, as the recorder reports it.
    bool excludesSelf = false;
    std::vector<quint32> keptWindows; // our own windows that stay in the picture, in content order

    // Root pixels: the display's frame, or the window's frame with its title bar.
    QRect contentRect() const;

    // One window; none when the content does not list it (closed or gone off screen).
    static std::optional<CaptureFilter> forWindow(const ShareableContent& content, quint32 windowId);
    // A display without this process, keeping its ordinary windows and the bubble window when that is
    // on screen. None when the content has no such display.
    static std::optional<CaptureFilter> forDisplay(
        const ShareableContent& content, quint32 displayId, std::optional<quint32> bubbleWindow);
};

} // namespace capture
