/*
 * Holds what the encoders of single tracks share: finding the codec, adding its stream to the
 * output, and moving packets from encoder to sink. The subclass configures encoder() between
 * construction and open(), then calls encode() per frame and once with null at the end.
 */
#include "platform/media/TrackEncoder.h"

#include "platform/media/MediaError.h"
#include "platform/media/OutputFile.h"

namespace media {

TrackEncoder::TrackEncoder(OutputFile& output, Sink sink, const char* encoderName)
    : m_context(std::string("Can’t encode with ") + encoderName)
    , m_codec(avcodec_find_encoder_by_name(encoderName))
    , m_packet(av::makePacket())
    , m_sink(std::move(sink))
{
    if (!m_codec)
        throw MediaError(std::string("This FFmpeg has no encoder “") + encoderName + "”");
    m_encoder = av::makeCodecContext(m_codec);
    m_stream = output.addStream();
    // MP4 keeps the codec's parameter sets in the header instead of the packets. The encoder reads
    // this flag when it opens, so it has to be set before.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

void TrackEncoder::open(av::Dictionary& options)
{
    av::check(avcodec_open2(m_encoder.get(), m_codec, options.out()), m_context);
    // Copied only after opening, because the encoder fills in its extradata there.
    av::check(avcodec_parameters_from_context(m_stream->codecpar, m_encoder.get()), m_context);
    m_stream->time_base = m_encoder->time_base;
}

void TrackEncoder::encode(const AVFrame* frame)
{
    av::check(avcodec_send_frame(m_encoder.get(), frame), m_context);
    for (;;) {
        const int result = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        // EAGAIN means the encoder wants another frame first, EOF that draining is complete. One
        // frame may thus yield no packet or several.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        av::check(result, m_context);
        m_packet->stream_index = m_stream->index;
        // Filled in before rescaling, as it counts in encoder ticks: 1 tick of 1/30 becomes 512 in
        // a stream time base of 1/15360.
        if (m_packet->duration == 0)
            m_packet->duration = m_packetDuration;
        av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_stream->time_base);
        m_sink(m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

} // namespace media
