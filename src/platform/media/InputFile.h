#pragma once

// Internal to the media layer.

#include "platform/media/Container.h"
#include "platform/media/LibAv.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace media {

// A local media file opened for reading, safely: a regular file only, through the "file"
// protocol only, with the demuxer of the expected container, and with a deadline on every
// blocking call so a broken file cannot hang the caller.
class InputFile {
public:
    // Throws MediaError when the file is missing, not a regular file or not of that container.
    explicit InputFile(const std::filesystem::path& path, Container container = Container::movie);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    AVFormatContext* get() const { return m_context; }
    AVFormatContext* operator->() const { return m_context; }
    // The file's name, for messages.
    const std::string& name() const { return m_name; }

    // The next packet into `packet`; false at the end of the file. Throws MediaError on a
    // read error other than the end.
    bool read(AVPacket* packet);
    // Seeks `stream` to the keyframe at or before `timestamp` (in the stream's time base).
    void seek(int stream, int64_t timestamp);

    // Where stream `stream` comes among the file's streams of its media type: 0, 1, … It is
    // how tracks are named across the media layer ("the second audio track").
    int typeIndex(unsigned stream) const;

    // The length in seconds as the file's header states it (edit lists applied); none when
    // the header does not know (a fragmented file), which must then be measured.
    std::optional<double> statedDuration() const;

    // "Can't read “name”" and the like, for MediaError contexts.
    std::string context(const char* what) const;

private:
    static int interrupted(void* self);
    void restartDeadline();

    AVFormatContext* m_context = nullptr;
    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline;
};

// Seconds of `value` in the time base `base`.
double seconds(int64_t value, AVRational base);

} // namespace media
