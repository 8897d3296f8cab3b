#include "platform/media/CompositionReader.h"

#include "platform/media/Decoder.h"
#include "platform/media/FrameData.h"
#include "platform/media/InputFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/Orientation.h"
#include "platform/media/Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <QTransform>

namespace media {

namespace {

constexpr int64_t kSamplesPerTick = CompositionReader::kSampleRate / kTicksPerSecond;
// Sound is mixed and stretched in blocks of this many stereo frames.
constexpr int kMixBlock = 1024;
// A jump further ahead than this seeks the file instead of decoding on to it.
constexpr int64_t kAudioSkip = CompositionReader::kSampleRate * 2;
// Seeking lands on a key frame whose picture may still come after the target (reordered
// frames): then the reader seeks again this much earlier, a few times.
constexpr double kSeekBack = 1.0;
constexpr int kSeekTries = 4;

int streamOf(const InputFile& input, AVMediaType type, int index)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == type && input.typeIndex(i) == index)
            return static_cast<int>(i);
    }
    throw MediaError(input.context("A track is missing in"));
}

void discardOthers(InputFile& input, int keep)
{
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

av::Frame blackFrame(QSize size)
{
    av::Frame frame = av::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    frame->color_range = AVCOL_RANGE_MPEG;
    av::check(av_frame_get_buffer(frame.get(), 0), "Can’t make a picture");
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        std::memset(
            frame->data[plane], plane == 0 ? 16 : 128, static_cast<size_t>(frame->linesize[plane]) * rows);
    }
    return frame;
}

// Finds the segment showing composition time `at` (seconds): the later one on a shared edge,
// the last one at or past the end. Null in a gap.
const Segment* segmentAt(const std::vector<Segment>& segments, double at)
{
    for (const Segment& segment : segments) {
        if (secondsOfTicks(segment.start) <= at && at < secondsOfTicks(segment.start + segment.duration))
            return &segment;
    }
    // The very end of the output shows the last frame.
    if (!segments.empty() && at >= secondsOfTicks(segments.back().start + segments.back().duration))
        return &segments.back();
    return nullptr;
}

// One stream of the source in a file opened for it alone, decoded in order. Damage is not
// thrown from here: a packet or frame that does not decode is left out, and a read error ends
// the stream.
class StreamSource {
public:
    StreamSource(const std::filesystem::path& movie, AVMediaType type, int track, bool frameThreads)
        : m_input(movie)
        , m_index(streamOf(m_input, type, track))
        , m_stream(m_input->streams[m_index])
        , m_decoder(m_stream,
              m_input.context(
                  type == AVMEDIA_TYPE_VIDEO ? "Can’t decode the video of" : "Can’t decode the audio of"),
              frameThreads)
    {
        discardOthers(m_input, m_index);
    }

    AVStream* stream() const { return m_stream; }
    std::string context(const char* what) const { return m_input.context(what); }

    // Goes to the key frame at or before `timestamp` (stream time base), forgetting what was
    // decoded.
    void restartAt(int64_t timestamp)
    {
        m_ended = false;
        try {
            m_input.seek(m_index, timestamp);
        } catch (const MediaError&) {
            // Unseekable (a damaged index): read on from where the file is.
        }
        m_decoder.restart();
    }

    // The next decoded frame; false at the end.
    bool next(AVFrame* frame)
    {
        while (true) {
            try {
                if (m_decoder.receive(frame))
                    return true;
            } catch (const MediaError&) {
                continue;
            }
            if (m_ended)
                return false;
            bool more = false;
            try {
                more = m_input.read(m_packet.get());
            } catch (const MediaError&) {
                // A file cut short ends here.
            }
            try {
                if (!more) {
                    m_ended = true;
                    m_decoder.send(nullptr);
                } else if (m_packet->stream_index == m_index) {
                    m_decoder.send(m_packet.get());
                }
            } catch (const MediaError&) {
                // The decoder recovers at the next key frame.
            }
            av_packet_unref(m_packet.get());
        }
    }

private:
    InputFile m_input;
    int m_index;
    AVStream* m_stream;
    Decoder m_decoder;
    av::Packet m_packet = av::makePacket();
    bool m_ended = false;
};

// The video track: decodes frames in order and keeps the last one at or before the target.
class VideoSource {
public:
    VideoSource(const Composition& composition, const CompositionTrack& track, bool frameThreads)
        : m_source(composition.source, AVMEDIA_TYPE_VIDEO, track.sourceIndex, frameThreads)
        , m_turn(orientation(m_source.stream()))
    {
    }

    const AVStream* stream() const { return m_source.stream(); }
    const QTransform& turn() const { return m_turn; }
    std::string context(const char* what) const { return m_source.context(what); }

    // The last frame with a time at or before `target` (stream time base); the first frame when
    // none is that early. Null when nothing decodes.
    const AVFrame* shownAt(int64_t target)
    {
        if (!m_haveCurrent || target < m_currentPts || keyFrameBetween(target))
            seekTo(target);
        while (true) {
            if (!m_haveNext && !decode(m_next.get(), m_nextPts))
                break;
            m_haveNext = true;
            if (m_haveCurrent && m_nextPts > target)
                break;
            std::swap(m_current, m_next);
            m_currentPts = m_nextPts;
            m_haveCurrent = true;
            m_haveNext = false;
        }
        return m_haveCurrent ? m_current.get() : nullptr;
    }

    // The first frame from the key frame at or before `target`.
    const AVFrame* keyFrameAt(int64_t target)
    {
        restartAt(target);
        m_haveCurrent = decode(m_current.get(), m_currentPts);
        return m_haveCurrent ? m_current.get() : nullptr;
    }

private:
    // Whether a key frame lies after the current frame and not after the target: then seeking
    // to it is quicker than decoding on.
    bool keyFrameBetween(int64_t target) const
    {
        const AVIndexEntry* entry
            = avformat_index_get_entry_from_timestamp(m_source.stream(), target, AVSEEK_FLAG_BACKWARD);
        return entry && entry->timestamp > m_currentPts;
    }

    void restartAt(int64_t target)
    {
        m_haveCurrent = false;
        m_haveNext = false;
        m_source.restartAt(target);
    }

    void seekTo(int64_t target)
    {
        const AVStream* stream = m_source.stream();
        const int64_t back = std::llround(kSeekBack / av_q2d(stream->time_base));
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        for (int attempt = 0; attempt < kSeekTries; ++attempt) {
            const int64_t at = target - back * attempt;
            restartAt(at);
            if (!decode(m_current.get(), m_currentPts))
                return;
            m_haveCurrent = true;
            if (m_currentPts <= target || at <= start)
                return;
        }
    }

    // The next frame in display order and its time.
    bool decode(AVFrame* frame, int64_t& pts)
    {
        if (!m_source.next(frame))
            return false;
        pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? m_currentPts + 1
                                                             : frame->best_effort_timestamp;
        return true;
    }

    StreamSource m_source;
    QTransform m_turn;
    av::Frame m_current = av::makeFrame();
    av::Frame m_next = av::makeFrame();
    int64_t m_currentPts = 0;
    int64_t m_nextPts = 0;
    bool m_haveCurrent = false;
    bool m_haveNext = false;
};

// One audio track resampled to 48 kHz stereo float, read by source sample positions.
class AudioSource {
public:
    AudioSource(const Composition& composition, const CompositionTrack& track)
        : m_source(composition.source, AVMEDIA_TYPE_AUDIO, track.sourceIndex, false)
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
            AVFilterContext* tempo = nullptr;
            const std::string arguments = "tempo=" + std::to_string(factor);
            av::check(
                avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"),
                    ("tempo" + std::to_string(stage++)).c_str(), arguments.c_str(), nullptr, m_graph.get()),
                context);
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

} // namespace

QSize VideoFrame::size() const
{
    return m_data ? QSize(m_data->frame->width, m_data->frame->height) : QSize();
}

QImage VideoFrame::toImage() const
{
    if (!m_data)
        return {};
    av::ScaleContext scaler;
    return rgbImage(scaler, m_data->frame.get(), size(), "Can’t convert a picture");
}

struct CompositionReader::State {
    State(const Composition& composition, const std::optional<VideoComposition>& crop,
        const std::optional<AudioMix>& mix, Options options)
        : composition(composition)
        , crop(crop)
        , mix(mix.value_or(AudioMix {}))
    {
        for (const CompositionTrack& track : this->composition.tracks) {
            if (track.type == MediaType::video && !videoTrack) {
                videoTrack = &track;
                if (options.video)
                    video.emplace(composition, track, options.throughput);
            }
        }
        if (options.audio) {
            for (size_t i = 0; i < this->composition.tracks.size(); ++i) {
                const CompositionTrack& track = this->composition.tracks[i];
                if (track.type == MediaType::audio)
                    audio.emplace_back(&track, composition, this->mix.volume(static_cast<int>(i)));
            }
        }
        speed = composition.scaledDuration > 0 && composition.unscaledDuration > 0
            ? static_cast<double>(composition.unscaledDuration)
                / static_cast<double>(composition.scaledDuration)
            : 1.0;
        seekAudio(0);
        if (video) {
            const AVCodecParameters* parameters = video->stream()->codecpar;
            coded = QSize(parameters->width, parameters->height);
            const double average = av_q2d(video->stream()->avg_frame_rate);
            rate = crop ? crop->frameRate
                        : (std::isfinite(average) && std::round(average) >= 1 && average < 1000
                                ? static_cast<int>(std::round(average))
                                : 30);
        }
    }

    // The decoded frame shown at output time t, or null (with `gap` set) where the track has no
    // segment.
    const AVFrame* decodedAt(double t, bool key)
    {
        const double clamped = std::isfinite(t) ? std::clamp(t, 0.0, composition.duration()) : 0.0;
        const double at = composition.compositionSeconds(clamped);
        const Segment* segment = segmentAt(videoTrack->segments, at);
        if (!segment)
            return nullptr;
        const AVRational base = video->stream()->time_base;
        const int64_t from = av_rescale_q(segment->sourceStart, {1, kTicksPerSecond}, base);
        const int64_t end
            = av_rescale_q(segment->sourceStart + segment->duration, {1, kTicksPerSecond}, base);
        const double offset = std::max(0.0, at - secondsOfTicks(segment->start));
        // A segment shows its frames before its end, never the one that starts there.
        const int64_t target = std::clamp<int64_t>(from + std::llround(offset / av_q2d(base)), from, end - 1);
        return key ? video->keyFrameAt(target) : video->shownAt(target);
    }

    // `frame` as YUV 4:2:0, limited range, at its own size.
    av::Frame planar(const AVFrame* frame)
    {
        av::Frame out = av::makeFrame();
        if (frame->format == AV_PIX_FMT_YUV420P && frame->color_range != AVCOL_RANGE_JPEG) {
            av::check(av_frame_ref(out.get(), frame), "Can’t keep a picture");
            return out;
        }
        converter.reset(sws_getCachedContext(converter.release(), frame->width, frame->height,
            static_cast<AVPixelFormat>(frame->format), frame->width, frame->height, AV_PIX_FMT_YUV420P,
            SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!converter)
            throw MediaError(video->context("Can’t convert the video of"));
        out->format = AV_PIX_FMT_YUV420P;
        out->width = frame->width;
        out->height = frame->height;
        out->color_range = AVCOL_RANGE_MPEG;
        av::check(av_frame_get_buffer(out.get(), 0), "Can’t make a picture");
        sws_scale(converter.get(), frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
        out->pts = frame->pts;
        return out;
    }

    // The crop of a planar frame: the render rectangle moved into the picture, black where the
    // picture is smaller than it. Never reads outside the frame.
    av::Frame cropped(av::Frame frame)
    {
        const int width = frame->width;
        const int height = frame->height;
        const QSize render = crop->renderSize;
        const int w = std::min(render.width(), width);
        const int h = std::min(render.height(), height);
        const int x = std::clamp(-crop->translation.x(), 0, (width - w) & ~1);
        const int y = std::clamp(-crop->translation.y(), 0, (height - h) & ~1);
        if (w == render.width() && h == render.height()) {
            frame->crop_left = static_cast<size_t>(x);
            frame->crop_top = static_cast<size_t>(y);
            frame->crop_right = static_cast<size_t>(width - x - w);
            frame->crop_bottom = static_cast<size_t>(height - y - h);
            av::check(av_frame_apply_cropping(frame.get(), AV_FRAME_CROP_UNALIGNED), "Can’t crop a picture");
            return frame;
        }
        av::Frame out = blackFrame(render);
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            const int rows = (h + shift) >> shift;
            const int bytes = (w + shift) >> shift;
            for (int row = 0; row < rows; ++row) {
                std::memcpy(out->data[plane] + static_cast<ptrdiff_t>(row) * out->linesize[plane],
                    frame->data[plane] + static_cast<ptrdiff_t>((y >> shift) + row) * frame->linesize[plane]
                        + (x >> shift),
                    static_cast<size_t>(bytes));
            }
        }
        return out;
    }

    av::Frame shown(double t, bool key)
    {
        const AVFrame* decoded = decodedAt(t, key);
        av::Frame frame = decoded ? planar(decoded) : blackFrame(coded);
        return crop ? cropped(std::move(frame)) : std::move(frame);
    }

    QImage picture(const AVFrame* frame, QSize box)
    {
        const QTransform turn = crop ? QTransform() : video->turn();
        const QSize size(frame->width, frame->height);
        const QSize shown = turn.mapRect(QRect(QPoint(), size)).size();
        const QSize scaled = turn.mapRect(QRect(QPoint(), fitted(shown, box))).size();
        const QImage image
            = rgbImage(imageScaler, frame, scaled, video->context("Can’t convert the video of"));
        return turn.isIdentity() ? image : image.transformed(turn);
    }

    // The composition's sound over [from, from + count) (48 kHz frames of composition time), before
    // the speed, into `out`.
    void mixInto(int64_t from, int64_t count, float* out)
    {
        std::fill(out, out + count * kChannels, 0.0f);
        for (Track& track : audio) {
            for (const Segment& segment : track.track->segments) {
                const int64_t start = segment.start * kSamplesPerTick;
                const int64_t end = start + segment.duration * kSamplesPerTick;
                const int64_t first = std::max(from, start);
                const int64_t last = std::min(from + count, end);
                if (last <= first)
                    continue;
                track.source.addTo(segment.sourceStart * kSamplesPerTick + (first - start), last - first,
                    out + (first - from) * kChannels, track.gain);
            }
        }
    }

    void seekAudio(double t)
    {
        const double clamped = std::isfinite(t) ? std::clamp(t, 0.0, composition.duration()) : 0.0;
        outputPosition = std::llround(clamped * kSampleRate);
        mixPosition = std::llround(static_cast<double>(outputPosition) * speed);
        pending.clear();
        mixedAll = false;
        stretcher.reset();
        if (speed != 1)
            stretcher.emplace(speed);
    }

    int64_t readAudio(float* out, int64_t frames)
    {
        const int64_t total = composition.scaledDuration * kSamplesPerTick;
        const int64_t mixEnd = composition.unscaledDuration * kSamplesPerTick;
        const int64_t wanted = std::clamp<int64_t>(total - outputPosition, 0, frames);
        std::vector<float> block(static_cast<size_t>(kMixBlock) * kChannels);
        while (static_cast<int64_t>(pending.size()) < wanted * kChannels && !mixedAll) {
            const int64_t count = std::min<int64_t>(kMixBlock, mixEnd - mixPosition);
            if (count <= 0) {
                mixedAll = true;
                if (stretcher) {
                    stretcher->push(nullptr, 0);
                    stretcher->pull(pending);
                }
                break;
            }
            mixInto(mixPosition, count, block.data());
            mixPosition += count;
            if (stretcher) {
                stretcher->push(block.data(), static_cast<int>(count));
                stretcher->pull(pending);
            } else {
                pending.insert(pending.end(), block.begin(), block.begin() + count * kChannels);
            }
        }
        // The tail is cut or padded to the composition's exact length.
        const int64_t ready = std::min<int64_t>(wanted, static_cast<int64_t>(pending.size()) / kChannels);
        std::copy(pending.begin(), pending.begin() + ready * kChannels, out);
        std::fill(out + ready * kChannels, out + wanted * kChannels, 0.0f);
        pending.erase(pending.begin(), pending.begin() + ready * kChannels);
        outputPosition += wanted;
        return wanted;
    }

    struct Track {
        Track(const CompositionTrack* track, const Composition& composition, float gain)
            : track(track)
            , source(composition, *track)
            , gain(gain)
        {
        }
        const CompositionTrack* track;
        AudioSource source;
        float gain;
    };

    Composition composition;
    std::optional<VideoComposition> crop;
    AudioMix mix;
    const CompositionTrack* videoTrack = nullptr;
    std::optional<VideoSource> video;
    QSize coded;
    int rate = 30;
    av::ScaleContext converter;
    av::ScaleContext imageScaler;
    std::list<Track> audio;
    double speed = 1; // composition time per output time
    int64_t outputPosition = 0; // 48 kHz frames of output time
    int64_t mixPosition = 0; // 48 kHz frames of composition time mixed so far
    std::vector<float> pending; // mixed (and stretched) sound not read yet
    bool mixedAll = false;
    std::optional<Stretcher> stretcher;
};

CompositionReader::CompositionReader(const Composition& composition,
    const std::optional<VideoComposition>& video, const std::optional<AudioMix>& mix, Options options)
    : m(std::make_unique<State>(composition, video, mix, options))
{
}

CompositionReader::CompositionReader(const Composition& composition,
    const std::optional<VideoComposition>& video, const std::optional<AudioMix>& mix)
    : CompositionReader(composition, video, mix, Options {})
{
}

CompositionReader::~CompositionReader() = default;

double CompositionReader::duration() const
{
    return m->composition.duration();
}

bool CompositionReader::hasVideo() const
{
    return m->video.has_value();
}

QSize CompositionReader::frameSize() const
{
    if (!m->video)
        return {};
    return m->crop ? m->crop->renderSize : m->coded;
}

QSize CompositionReader::imageSize() const
{
    if (!m->video)
        return {};
    return m->crop ? m->crop->renderSize : m->video->turn().mapRect(QRect(QPoint(), m->coded)).size();
}

int CompositionReader::rotation() const
{
    return m->video && !m->crop ? rotationDegrees(m->video->turn()) : 0;
}

int CompositionReader::frameRate() const
{
    return m->rate;
}

std::vector<double> CompositionReader::frameTimes() const
{
    std::vector<double> times;
    const double end = duration();
    for (int64_t k = 0; static_cast<double>(k) / m->rate < end - 1e-9; ++k)
        times.push_back(static_cast<double>(k) / m->rate);
    return times;
}

std::optional<QImage> CompositionReader::image(double t, QSize box)
{
    if (!m->video)
        return std::nullopt;
    try {
        const av::Frame frame = m->shown(t, false);
        return m->picture(frame.get(), box);
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

std::optional<VideoFrame> CompositionReader::frame(double t)
{
    if (!m->video)
        return std::nullopt;
    try {
        VideoFrame frame;
        auto data = std::make_shared<FrameData>();
        data->frame = m->shown(t, false);
        frame.m_data = std::move(data);
        frame.m_time = std::isfinite(t) ? std::clamp(t, 0.0, duration()) : 0.0;
        return frame;
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

std::optional<QImage> CompositionReader::keyImage(double t, QSize box)
{
    if (!m->video)
        return std::nullopt;
    try {
        const av::Frame frame = m->shown(t, true);
        return m->picture(frame.get(), box);
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

void CompositionReader::seekAudio(double t)
{
    m->seekAudio(t);
}

double CompositionReader::audioTime() const
{
    return static_cast<double>(m->outputPosition) / kSampleRate;
}

std::int64_t CompositionReader::readAudio(std::span<float> samples)
{
    return m->readAudio(samples.data(), static_cast<int64_t>(samples.size() / kChannels));
}

void LatestTarget::set(double t)
{
    {
        const std::lock_guard lock(m_mutex);
        m_target = t;
    }
    m_changed.notify_all();
}

std::optional<double> LatestTarget::take()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_target, std::nullopt);
}

std::optional<double> LatestTarget::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || m_target; });
    if (m_stopped)
        return std::nullopt;
    return std::exchange(m_target, std::nullopt);
}

void LatestTarget::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

} // namespace media
