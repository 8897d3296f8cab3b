#pragma once

// Internal to the media layer.

#include "platform/media/LibAv.h"

#include <string>

namespace media {

// How a decoder spreads its work over threads: over the slices of a frame (the first frame
// comes soonest), over several frames at once (faster straight through, the first frame comes
// later), or not at all (one of many decoders at work side by side).
enum class DecodeThreads { slices, frames, none };

// A decoder for one stream of an input file.
class Decoder {
public:
    // Throws MediaError when FFmpeg cannot decode the stream's codec.
    Decoder(const AVStream* stream, std::string context, DecodeThreads threads = DecodeThreads::slices);

    // How many decoders the process has opened so far: what copies without decoding must leave alone.
    static int opened();

    AVCodecContext* get() const { return m_context.get(); }
    // Hands over a packet (null at the end of the stream). A packet the decoder rejects as
    // broken throws MediaError.
    void send(const AVPacket* packet);
    // The next decoded frame into `frame`; false when the decoder needs more packets or is done.
    bool receive(AVFrame* frame);
    // Forgets buffered data, after a seek.
    void restart();

private:
    av::CodecContext m_context;
    std::string m_error;
};

} // namespace media
