#include "platform/media/OutputFile.h"

#include "platform/media/MediaError.h"

#include <cstring>

namespace media {

OutputFile::OutputFile(const std::filesystem::path& path, std::string name)
    : m_name(name.empty() ? path.filename().string() : std::move(name))
{
    av::routeLogs();
    av::check(avformat_alloc_output_context2(&m_context, nullptr, "mp4", nullptr), context());
    const std::string url = av::fileUrl(path);
    m_context->url = av_strdup(url.c_str());
    // Also governs the second pass of faststart, which reopens the file by its URL.
    m_context->protocol_whitelist = av_strdup("file");
    if (!m_context->url || !m_context->protocol_whitelist)
        throw MediaError(context(), AVERROR(ENOMEM));
}

OutputFile::~OutputFile()
{
    // After finish() the I/O handle is already null and closing it again does nothing. Otherwise
    // it must be closed before the context that holds it is freed.
    avio_closep(&m_context->pb);
    avformat_free_context(m_context);
}

AVStream* OutputFile::addStream()
{
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (!stream)
        throw MediaError(context(), AVERROR(ENOMEM));
    return stream;
}

AVStream* OutputFile::addCopyOf(const AVStream* model)
{
    AVStream* stream = addStream();
    av::check(avcodec_parameters_copy(stream->codecpar, model->codecpar), context());
    stream->time_base = model->time_base;
    // The MP4 demuxer does not carry the AAC frame size, which the muxer asks for.
    if (stream->codecpar->codec_id == AV_CODEC_ID_AAC && stream->codecpar->frame_size == 0
        && stream->codecpar->profile != FF_PROFILE_AAC_HE
        && stream->codecpar->profile != FF_PROFILE_AAC_HE_V2)
        stream->codecpar->frame_size = 1024;
    stream->disposition = model->disposition;
    for (int i = 0; i < model->nb_side_data; ++i) {
        const AVPacketSideData& data = model->side_data[i];
        // Allocates a buffer owned by the stream, so the copy does not depend on the model's file
        // staying open.
        uint8_t* copy = av_stream_new_side_data(stream, data.type, data.size);
        if (!copy)
            throw MediaError(context(), AVERROR(ENOMEM));
        std::memcpy(copy, data.data, data.size);
    }
    return stream;
}

void OutputFile::begin(av::Dictionary& options, Order order)
{
    m_order = order;
    av::Dictionary io;
    io.set("protocol_whitelist", "file");
    av::check(
        avio_open2(&m_context->pb, m_context->url, AVIO_FLAG_WRITE, &m_context->interrupt_callback, io.out()),
        context());
    av::check(avformat_write_header(m_context, options.out()), context());
    noteComplete();
}

void OutputFile::write(AVPacket* packet)
{
    if (m_order == Order::asWritten)
        av::check(av_write_frame(m_context, packet), context());
    else
        av::check(av_interleaved_write_frame(m_context, packet), context());
    noteComplete();
}

void OutputFile::noteComplete()
{
    // Between two calls the muxer has written whole boxes only; a fragmented file keeps its
    // samples in memory until their fragment is complete.
    if (!(m_context->flags & AVFMT_FLAG_FLUSH_PACKETS) || !m_context->pb)
        return;
    avio_flush(m_context->pb);
    if (m_context->pb->error == 0)
        m_completeBytes = avio_tell(m_context->pb);
}

void OutputFile::finish()
{
    // This also drains the packets still queued for interleaving.
    av::check(av_write_trailer(m_context), context());
    // avio_close() drops the error of its last flush, so flush and look first.
    avio_flush(m_context->pb);
    av::check(m_context->pb->error, context());
    av::check(avio_closep(&m_context->pb), context());
}

std::string OutputFile::context() const
{
    return "Can’t write “" + m_name + "”";
}

} // namespace media
