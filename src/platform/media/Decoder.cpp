#include "platform/media/Decoder.h"

#include "platform/media/MediaError.h"

#include <atomic>

namespace media {

namespace {

std::atomic<int> openedDecoders {0};

// Larger pictures are refused before any memory is taken for them: a damaged header can
// claim any size. 8192 × 8192 holds every size the recorder writes.
constexpr int64_t kMaxPixels = int64_t {8192} * 8192;

} // namespace

int Decoder::opened()
{
    return openedDecoders.load();
}

Decoder::Decoder(const AVStream* stream, std::string context, DecodeThreads threads)
    : m_error(std::move(context))
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw MediaError(m_error, AVERROR_DECODER_NOT_FOUND);
    m_context = av::makeCodecContext(codec);
    av::check(avcodec_parameters_to_context(m_context.get(), stream->codecpar), m_error);
    m_context->pkt_timebase = stream->time_base;
    // Slice threads by default: frame threads would hold back the first frame, which is often
    // the only one wanted.
    m_context->thread_count = threads == DecodeThreads::none ? 1 : 0;
    m_context->thread_type
        = threads == DecodeThreads::frames ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    m_context->max_pixels = kMaxPixels;
    // A size the headers claim that no picture may have: the pictures say their own size (the
    // limit still holds for them).
    if (int64_t {m_context->width} * m_context->height > kMaxPixels
        || int64_t {m_context->coded_width} * m_context->coded_height > kMaxPixels) {
        m_context->width = m_context->height = 0;
        m_context->coded_width = m_context->coded_height = 0;
    }
    av::check(avcodec_open2(m_context.get(), codec, nullptr), m_error);
    ++openedDecoders;
}

void Decoder::send(const AVPacket* packet)
{
    const int result = avcodec_send_packet(m_context.get(), packet);
    if (result != AVERROR_EOF)
        av::check(result, m_error);
}

bool Decoder::receive(AVFrame* frame)
{
    const int result = avcodec_receive_frame(m_context.get(), frame);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
        return false;
    av::check(result, m_error);
    return true;
}

void Decoder::restart()
{
    avcodec_flush_buffers(m_context.get());
}

} // namespace media
