#include "platform/media/InputFile.h"

#include "platform/media/MediaError.h"

#include <cerrno>
#include <sys/stat.h>

namespace media {

namespace {

// Local files answer at once; this only stops a demuxer that keeps reading a broken file.
constexpr auto kDeadline = std::chrono::seconds(20);

const AVInputFormat* demuxer(Container container)
{
    const AVInputFormat* format = av_find_input_format(container == Container::gif ? "gif" : "mp4");
    if (!format)
        throw MediaError("FFmpeg has no demuxer for this kind of file");
    return format;
}

} // namespace

InputFile::InputFile(const std::filesystem::path& path, Container container)
    : m_name(path.filename().string())
{
    const std::string file = std::filesystem::absolute(path).lexically_normal().string();
    // A FIFO or a device would block in open() where no deadline reaches.
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0)
        throw systemError(context("Can’t open"), errno);
    if (!S_ISREG(info.st_mode))
        throw MediaError(context("Can’t open") + ": it is not a file");

    av::routeLogs();
    const AVInputFormat* format = demuxer(container);
    m_context = avformat_alloc_context();
    if (!m_context)
        throw MediaError(context("Can’t open"), AVERROR(ENOMEM));
    m_context->interrupt_callback = {&InputFile::interrupted, this};
    av::Dictionary options;
    options.set("protocol_whitelist", "file").set("format_whitelist", format->name);
    restartDeadline();
    // On failure avformat_open_input frees the context and nulls the pointer.
    av::check(avformat_open_input(&m_context, av::fileUrl(file).c_str(), format, options.out()),
        context("Can’t open the movie"));
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVMediaType type = m_context->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            return;
    }
    avformat_close_input(&m_context);
    throw MediaError(context("Can’t open the movie") + ": it holds no video or audio");
}

InputFile::~InputFile()
{
    avformat_close_input(&m_context);
}

bool InputFile::read(AVPacket* packet)
{
    restartDeadline();
    const int result = av_read_frame(m_context, packet);
    if (result == AVERROR_EOF)
        return false;
    av::check(result, context("Can’t read"));
    return true;
}

void InputFile::seek(int stream, int64_t timestamp)
{
    restartDeadline();
    av::check(av_seek_frame(m_context, stream, timestamp, AVSEEK_FLAG_BACKWARD), context("Can’t seek in"));
}

int InputFile::typeIndex(unsigned stream) const
{
    const AVMediaType type = m_context->streams[stream]->codecpar->codec_type;
    int index = 0;
    for (unsigned i = 0; i < stream; ++i)
        index += m_context->streams[i]->codecpar->codec_type == type ? 1 : 0;
    return index;
}

std::optional<double> InputFile::statedDuration() const
{
    // The movie header's length, edit lists applied. A fragmented file has none (its tracks'
    // own lengths count the AAC priming), so it is measured instead.
    if (m_context->duration == AV_NOPTS_VALUE || m_context->duration <= 0
        || m_context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return std::nullopt;
    return seconds(m_context->duration, AV_TIME_BASE_Q);
}

std::string InputFile::context(const char* what) const
{
    return std::string(what) + " “" + m_name + "”";
}

int InputFile::interrupted(void* self)
{
    return std::chrono::steady_clock::now() > static_cast<InputFile*>(self)->m_deadline ? 1 : 0;
}

void InputFile::restartDeadline()
{
    m_deadline = std::chrono::steady_clock::now() + kDeadline;
}

double seconds(int64_t value, AVRational base)
{
    return static_cast<double>(value) * av_q2d(base);
}

} // namespace media
