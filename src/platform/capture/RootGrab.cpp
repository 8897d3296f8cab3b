/*
 * Reads each frame straight from the root window through X11Grab's clipped read, and holds the
 * factory that settles which of the two grabbers a stream gets.
 */
#include "platform/capture/RootGrab.h"

#include "platform/capture/CaptureError.h"
#include "platform/capture/CompositingGrab.h"

namespace capture {

RootGrab::RootGrab(std::unique_ptr<x11::Connection> connection, const CaptureFilter& filter,
    const StreamConfiguration& config)
    : X11Grab(std::move(connection), filter, config)
{
}

bool RootGrab::read(Frame& into, QRect source)
{
    return readClipped(root(), rootRect(), source, into);
}

std::unique_ptr<FrameSource> makeFrameSource(const CaptureFilter& filter, const StreamConfiguration& config)
{
    auto connection = x11::Connection::open();
    if (!connection)
        throw CaptureError(QStringLiteral("No display is available for recording."));
    // Asked while this function still owns the connection, because the grabber built next takes it
    // over.
    if (CompositingGrab::chosen(*connection))
        return std::make_unique<CompositingGrab>(std::move(connection), filter, config);
    return std::make_unique<RootGrab>(std::move(connection), filter, config);
}

} // namespace capture
