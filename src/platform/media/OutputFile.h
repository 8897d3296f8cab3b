#pragma once

// Internal to the media layer.

#include "platform/media/LibAv.h"

#include <filesystem>
#include <string>

namespace media {

// The MPEG-4 muxer writing into an existing file (created by the caller, who chose its name
// and its permissions), through the "file" protocol only. Messages call it `name` (by default
// the path's file name).
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path, std::string name = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    AVFormatContext* get() const { return m_context; }
    AVFormatContext* operator->() const { return m_context; }

    AVStream* addStream();
    // How packets reach the muxer: interleaved across the streams, or each as it comes (a
    // fragmented file keeps its tracks apart in every fragment, so holding video back until the
    // sound has caught up would only keep it out of the file longer).
    enum class Order { interleaved, asWritten };

    // A stream taking the packets of `model` unchanged: its codec settings, time base,
    // disposition and side data (the display matrix).
    AVStream* addCopyOf(const AVStream* model);
    // Opens the file and writes the header with the muxer `options` ("movflags", …).
    void begin(av::Dictionary& options, Order order = Order::interleaved);
    // Writes one packet, whose time stamps are in its stream's time base.
    void write(AVPacket* packet);
    // The bytes at the start of the file that hold only whole boxes: what the file is once every
    // write so far has reached it without an error. A failed write may leave a part of a box behind.
    int64_t completeBytes() const { return m_completeBytes; }
    // Writes the trailer (and, with faststart, moves the index to the front) and closes the file.
    void finish();

    // "Can't write “name”", for MediaError contexts.
    std::string context() const;

private:
    void noteComplete();

    AVFormatContext* m_context = nullptr;
    std::string m_name;
    Order m_order = Order::interleaved;
    int64_t m_completeBytes = 0;
};

} // namespace media
