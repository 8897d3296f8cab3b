#pragma once

#include "platform/capture/Frame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <QString>

namespace capture {

struct CaptureFilter;
struct StreamConfiguration;

// Where a stream's pictures come from. Used by one thread at a time.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Takes in what changed on the display since the last call. Gives the reason when the capture
    // cannot go on (the window closed, the display is gone, the connection was lost).
    virtual std::optional<QString> update(int64_t nowNs) = 0;
    // Takes a picture, of the size of what it shows; null when every frame is still held downstream
    // or the picture could not be read this time.
    virtual FramePtr grab(int64_t nowNs) = 0;
    // Whether windows the filter leaves out are really missing from the frames.
    virtual bool excludesWindows() const = 0;
};

// How many frames an output's encoder may have waiting: the configuration's queue depth, and at
// least a quarter of a second, as an encoder starting up takes that long now and then.
int encoderQueueLength(const StreamConfiguration& config);

// The compositing grabber where the X server supports it, else the plain root reader.
// Throws CaptureError when no display can be read.
std::unique_ptr<FrameSource> makeFrameSource(const CaptureFilter& filter, const StreamConfiguration& config);

} // namespace capture
