#pragma once

// Internal to the media layer.

#include "platform/media/LibAv.h"

#include <filesystem>
#include <string>

namespace media {

// The MPEG-4 muxer writing into an existing file (created by the caller, who chose its name
// and its permissions), through the "file" protocol only.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    AVFormatContext* get() const { return m_context; }
    AVFormatContext* operator->() const { return m_context; }

    AVStream* addStream();
    // A stream taking the packets of `model` unchanged: its codec settings, time base,
    // disposition and side data (the display matrix).
    AVStream* addCopyOf(const AVStream* model);
    // Opens the file and writes the header with the muxer `options` ("movflags", …).
    void begin(av::Dictionary& options);
    // Interleaves and writes one packet, whose time stamps are in its stream's time base.
    void write(AVPacket* packet);
    // Writes the trailer (and, with faststart, moves the index to the front) and closes the file.
    void finish();

    // "Can't write “name”", for MediaError contexts.
    std::string context() const;

private:
    AVFormatContext* m_context = nullptr;
    std::string m_name;
};

} // namespace media
