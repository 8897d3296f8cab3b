#pragma once

// Internal to the media layer.

#include "platform/media/Composition.h"
#include "platform/media/CompositionReader.h"
#include "platform/media/StreamSource.h"

#include <algorithm>
#include <vector>

namespace media {

// A jump further ahead than this seeks the file instead of decoding on to it.
constexpr int64_t kAudioSkip = CompositionReader::kSampleRate * 2;

// One audio track resampled to 48 kHz stereo float, read by source sample positions.
class AudioSource {
public:
    AudioSource(const Composition& composition, const CompositionTrack& track)
        : m_source(composition.source, AVMEDIA_TYPE_AUDIO, track.sourceIndex, DecodeThreads::slices)
    {
    }

    // Adds `gain` × the source's samples [from, from + count) (48 kHz frames on the source's
    // time line) to `out`; silence where the track has none.
    void addTo(int64_t from, int64_t count, float* out, float gain)
    {
        if (!m_positioned || from < m_bufferStart || from > bufferEnd() + kAudioSkip)
            restartAt(from);
        while (!m_ended && bufferEnd() < from + count)
            decodeMore();
        const int64_t first = std::max(from, m_bufferStart);
        const int64_t last = std::min(from + count, bufferEnd());
        for (int64_t at = first; at < last; ++at) {
            const size_t source = static_cast<size_t>(at - m_bufferStart) * kChannels;
            const size_t target = static_cast<size_t>(at - from) * kChannels;
            out[target] += gain * m_buffer[source];
            out[target + 1] += gain * m_buffer[source + 1];
        }
        // Keeps what a following read at the same place may still need.
        const int64_t drop
            = std::clamp<int64_t>(from + count - m_bufferStart, 0, bufferEnd() - m_bufferStart);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(drop * kChannels));
        m_bufferStart += drop;
    }

private:
    static constexpr int kChannels = CompositionReader::kChannels;

    int64_t bufferEnd() const { return m_bufferStart + static_cast<int64_t>(m_buffer.size() / kChannels); }

    void restartAt(int64_t from)
    {
        m_ended = false;
        m_positioned = false;
        m_buffer.clear();
        m_bufferStart = from;
        m_source.restartAt(
            av_rescale_q(from, {1, CompositionReader::kSampleRate}, m_source.stream()->time_base));
        m_resampler.reset();
    }

    void prepareResampler(const AVFrame* frame)
    {
        SwrContext* made = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av::check(swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_FLT, CompositionReader::kSampleRate,
                      const_cast<AVChannelLayout*>(&frame->ch_layout),
                      static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr),
            m_source.context("Can’t convert the audio of"));
        m_resampler.reset(made);
        av::check(swr_init(made), m_source.context("Can’t convert the audio of"));
        m_inputRate = frame->sample_rate;
    }

    void take(const AVFrame* frame)
    {
        if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0)
            return;
        if (!m_resampler || frame->sample_rate != m_inputRate)
            prepareResampler(frame);
        if (frame->pts != AV_NOPTS_VALUE) {
            const int64_t at
                = av_rescale_q(frame->pts, m_source.stream()->time_base, {1, CompositionReader::kSampleRate});
            if (!m_positioned) {
                // The first frame after a seek starts where it says; what came before is silence.
                m_bufferStart = std::min(at, m_bufferStart);
                if (at > m_bufferStart)
                    m_buffer.assign(static_cast<size_t>(at - m_bufferStart) * kChannels, 0.0f);
            } else if (at > bufferEnd() + CompositionReader::kSampleRate / 100) {
                // A hole in the track.
                m_buffer.resize(static_cast<size_t>(at - m_bufferStart) * kChannels, 0.0f);
            }
        }
        m_positioned = true;
        const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
        if (capacity <= 0)
            return;
        const size_t offset = m_buffer.size();
        m_buffer.resize(offset + static_cast<size_t>(capacity) * kChannels);
        auto* out = reinterpret_cast<uint8_t*>(m_buffer.data() + offset);
        const int count = swr_convert(m_resampler.get(), &out, capacity,
            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        m_buffer.resize(offset + static_cast<size_t>(std::max(count, 0)) * kChannels);
    }

    void decodeMore()
    {
        if (!m_source.next(m_frame.get())) {
            m_ended = true;
            return;
        }
        try {
            take(m_frame.get());
        } catch (const MediaError&) {
            // A frame that does not convert is left out.
        }
        av_frame_unref(m_frame.get());
    }

    StreamSource m_source;
    av::ResampleContext m_resampler;
    int m_inputRate = 0;
    av::Frame m_frame = av::makeFrame();
    std::vector<float> m_buffer; // interleaved stereo from m_bufferStart on
    int64_t m_bufferStart = 0;
    bool m_positioned = false;
    bool m_ended = false;
};

} // namespace media
