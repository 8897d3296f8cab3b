#pragma once

// Internal to the media layer.

#include "platform/media/LibAv.h"

#include <string>

namespace media {

// A decoder for one stream of an input file.
class Decoder {
public:
    // Throws MediaError when FFmpeg cannot decode the stream's codec. `frameThreads` decodes
    // several frames at once: faster straight through, but the first frame comes later.
    Decoder(const AVStream* stream, std::string context, bool frameThreads = false);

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
