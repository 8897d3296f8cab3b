#pragma once

#include "platform/capture/X11Grab.h"

namespace capture {

// Frames read from the root as the screen shows it, for servers without Composite: nothing can be
// left out, and a window capture shows whatever covers the window.
class RootGrab : public X11Grab {
public:
    RootGrab(std::unique_ptr<x11::Connection> connection, const CaptureFilter& filter,
        const StreamConfiguration& config);

    bool excludesWindows() const override { return false; }

protected:
    bool read(Frame& into, QRect source) override;
};

} // namespace capture
