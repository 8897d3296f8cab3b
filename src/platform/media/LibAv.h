#pragma once

// Internal to the media layer: the FFmpeg C API and the owners of its resources.
// Nothing outside src/platform/media includes this header.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace media::av {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResampleDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct BufferDeleter {
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using ScaleContext = std::unique_ptr<SwsContext, ScaleDeleter>;
using ResampleContext = std::unique_ptr<SwrContext, ResampleDeleter>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using Buffer = std::unique_ptr<AVBufferRef, BufferDeleter>;
using FilterGraph = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

// Allocate or throw MediaError: FFmpeg's allocators answer null only when memory runs out.
Frame makeFrame();
Packet makePacket();
CodecContext makeCodecContext(const AVCodec* codec);

// An AVDictionary of options, freed with its owner. FFmpeg consumes the entries it knows
// and leaves the rest, so a dictionary handed to an open call is not reused.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() { av_dict_free(&m_dict); }

    Dictionary& set(const char* key, const std::string& value);
    AVDictionary** out() { return &m_dict; }

private:
    AVDictionary* m_dict = nullptr;
};

// Returns `result` when it is not an error; else throws MediaError(context, result).
int check(int result, const std::string& context);

// Sends FFmpeg's messages to the "quillcast.media" logging category (errors as warnings,
// warnings as info, the encoders' statistics as debug) instead of stderr. Called by every
// open; the first call sets it up for the process.
void routeLogs();

// "file:" and an absolute path, so that no name is read as another protocol ("concat:", "pipe:").
std::string fileUrl(const std::string& path);

} // namespace media::av
