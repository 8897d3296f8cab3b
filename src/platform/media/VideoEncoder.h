#pragma once

// Internal to the media layer.

#include "platform/media/CompositionReader.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/TrackEncoder.h"

namespace media {

// The video track of a MovieWriter: colour conversion (slice-threaded) and libx264/libx265.
class VideoEncoder : public TrackEncoder {
public:
    VideoEncoder(OutputFile& output, const MovieSettings& settings, Sink sink);

    // False when `index` is not after the last written slot.
    bool write(const Picture& picture, int64_t index);
    // A decoded frame goes to the encoder as it is when it has the movie's size.
    bool write(const VideoFrame& frame, int64_t index);
    void finish();

private:
    void prepareScaler(const Picture& picture);

    int m_threads = 0;
    av::ScaleContext m_scaler;
    av::ScaleContext m_frameScaler;
    QSize m_scalerSize;
    PixelLayout m_scalerLayout = PixelLayout::bgr0;
    av::Frame m_frame;
    int64_t m_lastIndex = -1;
};

} // namespace media
