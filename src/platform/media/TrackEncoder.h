#pragma once

// Internal to the media layer.

#include "platform/media/LibAv.h"

#include <functional>
#include <string>

namespace media {

class OutputFile;

// One encoder feeding one stream of a muxer. Packets go to the sink in the stream's time base.
class TrackEncoder {
public:
    using Sink = std::function<void(AVPacket*)>;

    TrackEncoder(const TrackEncoder&) = delete;
    TrackEncoder& operator=(const TrackEncoder&) = delete;

protected:
    TrackEncoder(OutputFile& output, Sink sink, const char* encoderName);
    ~TrackEncoder() = default;

    AVCodecContext* encoder() const { return m_encoder.get(); }
    AVStream* stream() const { return m_stream; }
    // Opens the encoder configured by the subclass and gives the stream its parameters.
    void open(av::Dictionary& options);
    // Sends `frame` (null to drain the encoder at the end) and passes on every packet that is ready.
    void encode(const AVFrame* frame);

    std::string m_context;
    // Given to packets the encoder leaves without a duration, in the encoder's time base; the
    // muxer needs it for the last sample of the track.
    int64_t m_packetDuration = 0;

private:
    const AVCodec* m_codec = nullptr;
    av::CodecContext m_encoder;
    AVStream* m_stream = nullptr;
    av::Packet m_packet;
    Sink m_sink;
};

} // namespace media
