/*
 * Builds the media layer's exception, turning an error code into text through av_strerror, which
 * covers both FFmpeg's codes and negated errno values.
 */
#include "platform/media/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace media {

namespace {

std::string describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

MediaError::MediaError(const std::string& context, int code)
    : std::runtime_error(context + ": " + describe(code))
    , m_code(code)
    , m_reason(describe(code))
{
}

MediaError::MediaError(const std::string& message)
    : std::runtime_error(message)
    , m_reason(message)
{
}

// Takes errno as it is, positive: ENOENT, 2 on Linux, is stored as -2.
MediaError systemError(const std::string& context, int error)
{
    return MediaError(context, AVERROR(error));
}

} // namespace media
