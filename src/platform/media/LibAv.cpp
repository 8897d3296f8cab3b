/*
 * Wraps FFmpeg's C conventions for the rest of the media layer: null allocations and negative
 * results become MediaError, and log messages go to Qt's logging.
 */
#include "platform/media/LibAv.h"

#include "platform/media/MediaError.h"

#include <cstdarg>
#include <filesystem>
#include <mutex>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(mediaLog, "quillcast.media", QtInfoMsg)

namespace media::av {

namespace {

void logLine(void* object, int level, const char* format, va_list arguments)
{
    // FFmpeg's levels grow as messages matter less, so this drops verbose and debug output before
    // any formatting.
    if (level > AV_LOG_INFO)
        return;
    char line[1024];
    // Asks for the prefix naming the component. Being local, it makes each call start a new line,
    // whatever other threads log.
    int prefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty())
        return;
    if (level <= AV_LOG_ERROR)
        qCWarning(mediaLog).noquote() << text;
    else if (level <= AV_LOG_WARNING)
        qCInfo(mediaLog).noquote() << text;
    else
        qCDebug(mediaLog).noquote() << text;
}

template <typename T> T* orOutOfMemory(T* object)
{
    if (!object)
        throw MediaError("Out of memory", AVERROR(ENOMEM));
    return object;
}

} // namespace

Frame makeFrame()
{
    return Frame(orOutOfMemory(av_frame_alloc()));
}

Packet makePacket()
{
    return Packet(orOutOfMemory(av_packet_alloc()));
}

CodecContext makeCodecContext(const AVCodec* codec)
{
    return CodecContext(orOutOfMemory(avcodec_alloc_context3(codec)));
}

// Replaces an earlier value of the same key and returns the dictionary, so calls can be chained.
Dictionary& Dictionary::set(const char* key, const std::string& value)
{
    check(av_dict_set(&m_dict, key, value.c_str(), 0), "Out of memory");
    return *this;
}

int check(int result, const std::string& context)
{
    if (result < 0)
        throw MediaError(context, result);
    return result;
}

void routeLogs()
{
    // av_log_set_callback acts on the whole process, and call_once lets several threads open files
    // at the same time.
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(logLine); });
}

std::string fileUrl(const std::string& path)
{
    return "file:" + std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace media::av
