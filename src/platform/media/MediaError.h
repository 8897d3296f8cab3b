#pragma once

#include <stdexcept>
#include <string>

namespace media {

// Every failure of the media layer: what() is the text shown to the user, the context first
// ("Can't open “part.mp4”") and then the library's or the system's own message.
class MediaError : public std::runtime_error {
public:
    // `code` is a negative FFmpeg error code; OS errors are AVERROR(errno), i.e. -errno.
    MediaError(const std::string& context, int code);
    explicit MediaError(const std::string& message);

    // The FFmpeg error code, or 0 when the failure has none.
    int code() const { return m_code; }
    // The library's or the system's message without the context ("No space left on device"), or
    // the whole message when the failure has no code.
    const std::string& reason() const { return m_reason; }

private:
    int m_code = 0;
    std::string m_reason;
};

// -errno as FFmpeg writes it, for the system calls of the file placement.
MediaError systemError(const std::string& context, int error);

} // namespace media
