#pragma once

// Internal to the media layer.

#include "platform/media/LibAv.h"

namespace media {

// The pixels of a VideoFrame: a reference to a decoded (or converted) AVFrame in
// AV_PIX_FMT_YUV420P, limited range, possibly cropped in place.
struct FrameData {
    av::Frame frame;
};

} // namespace media
