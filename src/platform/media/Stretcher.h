#pragma once

// Internal to the media layer.

#include "platform/media/CompositionReader.h"
#include "platform/media/LibAv.h"
#include "platform/media/MediaError.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace media {

// Changes the tempo of 48 kHz stereo float keeping its pitch: atempo stages of at most 2× each
// (a larger factor in one stage drops samples instead of stretching them).
class Stretcher {
public:
    explicit Stretcher(double speed)
        : m_graph(avfilter_graph_alloc())
    {
        if (!m_graph)
            throw MediaError("Can’t change the speed of the sound", AVERROR(ENOMEM));
        const std::string context = "Can’t change the speed of the sound";
        av::check(avfilter_graph_create_filter(&m_source, avfilter_get_by_name("abuffer"), "in",
                      "sample_rate=48000:sample_fmt=flt:channel_layout=stereo:time_base=1/48000", nullptr,
                      m_graph.get()),
            context);
        av::check(avfilter_graph_create_filter(
                      &m_sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, m_graph.get()),
            context);
        AVFilterContext* previous = m_source;
        double rest = speed;
        int stage = 0;
        while (true) {
            const double factor = rest > 2 ? 2 : (rest < 0.5 ? 0.5 : rest);
            rest /= factor;
            // Set as a number, not as text: a printed factor would follow the process's locale
            // ("1,5") and fail to parse.
            AVFilterContext* tempo = avfilter_graph_alloc_filter(
                m_graph.get(), avfilter_get_by_name("atempo"), ("tempo" + std::to_string(stage++)).c_str());
            if (!tempo)
                throw MediaError(context, AVERROR(ENOMEM));
            av::check(av_opt_set_double(tempo, "tempo", factor, AV_OPT_SEARCH_CHILDREN), context);
            av::check(avfilter_init_str(tempo, nullptr), context);
            av::check(avfilter_link(previous, 0, tempo, 0), context);
            previous = tempo;
            if (std::abs(rest - 1) < 1e-9)
                break;
        }
        av::check(avfilter_link(previous, 0, m_sink, 0), context);
        av::check(avfilter_graph_config(m_graph.get(), nullptr), context);
    }

    // Hands over samples (none: the end).
    void push(const float* samples, int frames)
    {
        if (!samples) {
            av::check(av_buffersrc_add_frame(m_source, nullptr), "Can’t change the speed of the sound");
            return;
        }
        av::Frame frame = av::makeFrame();
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = CompositionReader::kSampleRate;
        frame->nb_samples = frames;
        av::check(av_channel_layout_copy(&frame->ch_layout, &kStereo), "Can’t change the speed of the sound");
        frame->pts = m_pushed;
        m_pushed += frames;
        av::check(av_frame_get_buffer(frame.get(), 0), "Can’t change the speed of the sound");
        std::memcpy(frame->data[0], samples, static_cast<size_t>(frames) * 2 * sizeof(float));
        av::check(av_buffersrc_add_frame(m_source, frame.get()), "Can’t change the speed of the sound");
    }

    // Appends what is ready to `out`; false once everything is out after the end.
    bool pull(std::vector<float>& out)
    {
        while (true) {
            const int result = av_buffersink_get_frame(m_sink, m_frame.get());
            if (result == AVERROR(EAGAIN))
                return true;
            if (result == AVERROR_EOF)
                return false;
            av::check(result, "Can’t change the speed of the sound");
            const auto* data = reinterpret_cast<const float*>(m_frame->data[0]);
            out.insert(out.end(), data, data + static_cast<ptrdiff_t>(m_frame->nb_samples) * 2);
            av_frame_unref(m_frame.get());
        }
    }

private:
    static constexpr AVChannelLayout kStereo = AV_CHANNEL_LAYOUT_STEREO;
    av::FilterGraph m_graph;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    av::Frame m_frame = av::makeFrame();
    int64_t m_pushed = 0;
};

} // namespace media
