#include "platform/media/MovieCut.h"

#include "platform/media/CutBridge.h"
#include "platform/media/Decoder.h"
#include "platform/media/InputFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/Mp4Index.h"
#include "platform/media/OutputFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace media {

namespace {

namespace fs = std::filesystem;
using mp4::Edit;
using mp4::Sample;
using mp4::Track;

constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// A stretch of a track's presentation: media from `media` on, or nothing (media -1).
using Piece = Edit;

// The track's own edit list as pieces, an implicit one showing all media when it has none.
std::vector<Piece> presentation(const Track& track)
{
    if (!track.edits.empty())
        return track.edits;
    int64_t end = 0;
    for (const Sample& sample : track.samples)
        end = std::max(end, sample.cts + sample.duration);
    return {{0, end}};
}

// The presentation from tick `from` to `to` as pieces; where the track's presentation ends
// first, nothing.
std::vector<Piece> piecesOf(const Track& track, int64_t from, int64_t to)
{
    std::vector<Piece> pieces;
    int64_t at = 0;
    int64_t covered = from;
    for (const Edit& edit : presentation(track)) {
        const int64_t low = std::max(from, at);
        const int64_t high = std::min(to, at + edit.duration);
        if (low < high) {
            pieces.push_back({edit.empty() ? -1 : edit.mediaTime + (low - at), high - low});
            covered = high;
        }
        at += edit.duration;
    }
    if (covered < to)
        pieces.push_back({-1, to - covered});
    return pieces;
}

// The composition time of the frame shown at tick `at` of the video's presentation, moved back
// to where that frame begins; `at` itself where it shows no frame.
int64_t frameStart(const Track& video, int64_t at)
{
    const std::vector<Piece> pieces = piecesOf(video, at, at + 1);
    if (pieces.empty() || pieces.front().empty())
        return at;
    const int64_t media = pieces.front().mediaTime;
    std::optional<int64_t> shown;
    for (const Sample& sample : video.samples) {
        if (sample.cts <= media && (!shown || sample.cts > *shown))
            shown = sample.cts;
    }
    return shown ? at - (media - *shown) : at;
}

bool mp4Holds(AVCodecID codec)
{
    const AVOutputFormat* format = av_guess_format("mp4", nullptr, nullptr);
    return format && avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) == 1;
}

bool copied(const AVStream* stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

const Track* trackOf(const mp4::Movie& movie, const AVStream* stream)
{
    for (const Track& track : movie.tracks) {
        if (static_cast<int>(track.id) == stream->id)
            return &track;
    }
    return nullptr;
}

MediaError notCopyable(const InputFile& input, const std::string& why)
{
    return MediaError(input.context("Can’t cut") + " without re-encoding: " + why);
}

// One sample of the output: a source sample or a bridge's, at its time in the output.
struct Out {
    size_t span = 0;
    size_t sample = 0; // in the source's samples, or in the bridge's
    std::optional<size_t> bridge;
    int64_t dts = 0; // in the source's ticks
    int64_t pts = 0;
    int64_t duration = 0;
    bool key = false;
    uint64_t order = 0; // where the source interleaves it
};

// Frames shown from `first` to `last` (composition times) encoded anew: the source's samples
// from `from` up to `end` (in decode order) decoded for them.
struct Bridge {
    size_t from = 0;
    size_t end = 0;
    int64_t first = 0;
    int64_t last = 0;
    size_t frames = 0;
    std::vector<EncodedSample> samples;
};

// The fraction of a cut's work done, reported at most every kProgressInterval: bytes copied,
// and for each frame decoded or encoded for a bridge as many as it has pixels.
class Progress {
public:
    explicit Progress(const std::function<void(double)>& report)
        : m_report(report)
    {
    }

    void plan(uint64_t units) { m_total += units; }
    void advance(uint64_t units)
    {
        m_done += units;
        const auto now = std::chrono::steady_clock::now();
        if (m_report && now - m_reported >= kProgressInterval) {
            m_reported = now;
            m_report(std::min(
                1.0, static_cast<double>(m_done) / static_cast<double>(std::max<uint64_t>(m_total, 1))));
        }
    }

private:
    const std::function<void(double)>& m_report;
    uint64_t m_total = 0;
    uint64_t m_done = 0;
    std::chrono::steady_clock::time_point m_reported = std::chrono::steady_clock::now();
};

struct Plan {
    const Track* track = nullptr;
    const AVStream* stream = nullptr;
    bool video = false;
    std::vector<Out> samples;
    Edit edit; // the one edit of the output: all of it, after any priming of the decoder
};

class Cutter {
public:
    Cutter(const fs::path& movie, const std::vector<Span>& spans)
        : m_input(movie)
        , m_index(mp4::readMovie(movie))
        , m_file(movie)
    {
        for (unsigned i = 0; i < m_input->nb_streams; ++i) {
            const AVStream* stream = m_input->streams[i];
            if (!copied(stream))
                continue;
            if (!mp4Holds(stream->codecpar->codec_id))
                throw notCopyable(m_input,
                    std::string("MPEG-4 can’t hold its ") + avcodec_get_name(stream->codecpar->codec_id));
            const Track* track = trackOf(m_index, stream);
            if (!track)
                throw MediaError(m_input.context("Can’t cut") + ": its index lacks a track");
            m_plans.push_back({track, stream, stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO, {}, {}});
        }
        plan(spans);
    }

    // What encodeBridges and write will do, into `progress`.
    void plan(Progress& progress) const
    {
        for (const Bridge& bridge : m_bridges)
            progress.plan((bridge.end - bridge.from + bridge.frames) * framePixels());
        // A copied sample is written twice: muxed, then moved behind the index with the edits.
        for (const Plan& plan : m_plans) {
            for (const Out& out : plan.samples)
                progress.plan(out.bridge ? 0 : 2 * plan.track->samples[out.sample].size);
        }
    }

    // Encodes the bridges; the first frames of each span that needs one are then ready.
    void encodeBridges(Progress& progress)
    {
        const Plan* video = videoPlan();
        for (Bridge& bridge : m_bridges) {
            BridgeEncoder encoder(video->stream, *m_config, m_bridgeId);
            if (m_bridgeConfig
                && (encoder.config().sequenceSets != m_bridgeConfig->sequenceSets
                    || encoder.config().pictureSets != m_bridgeConfig->pictureSets))
                throw MediaError(m_input.context("Can’t cut") + ": the encoder changed its parameters");
            m_bridgeConfig = encoder.config();
            encodeBridge(*video, bridge, encoder, progress);
        }
    }

    void write(OutputFile& output, Progress& progress)
    {
        std::vector<AVStream*> streams;
        for (const Plan& plan : m_plans) {
            AVStream* stream = output.addCopyOf(plan.stream);
            if (plan.video && m_bridgeConfig)
                carryBridges(stream);
            streams.push_back(stream);
        }
        av::Dictionary options;
        output.begin(options);

        const av::Packet packet = av::makePacket();
        std::vector<size_t> next(m_plans.size(), 0);
        for (size_t span = 0; span < m_spans; ++span) {
            // In file order, as the source interleaves its tracks.
            std::vector<std::pair<size_t, const Out*>> items;
            for (size_t p = 0; p < m_plans.size(); ++p) {
                const std::vector<Out>& samples = m_plans[p].samples;
                for (; next[p] < samples.size() && samples[next[p]].span == span; ++next[p])
                    items.emplace_back(p, &samples[next[p]]);
            }
            std::stable_sort(items.begin(), items.end(),
                [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
            for (const auto& [p, out] : items) {
                const Plan& plan = m_plans[p];
                const EncodedSample* bridged
                    = out->bridge ? &m_bridges[*out->bridge].samples[out->sample] : nullptr;
                const uint64_t size = bridged ? bridged->data.size() : plan.track->samples[out->sample].size;
                av::check(av_new_packet(packet.get(), static_cast<int>(size)), output.context());
                if (bridged)
                    std::memcpy(packet->data, bridged->data.data(), size);
                else
                    m_file.read(plan.track->samples[out->sample].offset, packet->data, size);
                packet->dts = out->dts;
                packet->pts = out->pts;
                packet->duration = out->duration;
                packet->flags = (bridged ? bridged->key : out->key) ? AV_PKT_FLAG_KEY : 0;
                packet->stream_index = static_cast<int>(p);
                av_packet_rescale_ts(packet.get(), plan.stream->time_base, streams[p]->time_base);
                output.write(packet.get());
                av_packet_unref(packet.get());
                progress.advance(bridged ? 0 : size);
            }
        }
        // The muxer may choose a finer time base than the source's.
        for (size_t i = 0; i < m_plans.size(); ++i) {
            Edit& edit = m_plans[i].edit;
            edit.duration = av_rescale_q(edit.duration, m_plans[i].stream->time_base, streams[i]->time_base);
            edit.mediaTime
                = av_rescale_q(edit.mediaTime, m_plans[i].stream->time_base, streams[i]->time_base);
        }
    }

    std::vector<std::vector<Edit>> edits() const
    {
        std::vector<std::vector<Edit>> edits;
        for (const Plan& plan : m_plans)
            edits.push_back({plan.edit});
        return edits;
    }

private:
    const Plan* videoPlan() const
    {
        const auto video
            = std::find_if(m_plans.begin(), m_plans.end(), [](const Plan& plan) { return plan.video; });
        return video == m_plans.end() ? nullptr : &*video;
    }

    void plan(const std::vector<Span>& spans)
    {
        m_spans = spans.size();
        const Plan* video = videoPlan();
        // The output time at which each span begins, in seconds.
        std::vector<std::pair<double, double>> kept; // source start and end
        for (const Span& span : spans) {
            double start = span.start;
            // Each span begins where the frame shown at its start begins, so that frame is shown
            // whole, and keeps its length.
            if (video) {
                const double scale = av_q2d(video->stream->time_base);
                start = static_cast<double>(frameStart(*video->track, std::llround(span.start / scale)))
                    * scale;
            }
            kept.emplace_back(start, span.end - (span.start - start));
        }
        for (Plan& plan : m_plans) {
            if (plan.video)
                planVideo(plan, kept);
            else
                planAudio(plan, kept);
        }
        // A track without a sample cannot be written.
        std::erase_if(m_plans, [](const Plan& plan) { return plan.samples.empty(); });
        if (m_plans.empty())
            throw MediaError(m_input.context("Can’t cut") + ": the kept stretches hold nothing");
        if (!m_bridges.empty()) {
            // Opening one tells whether the encoder can match the stream.
            const BridgeEncoder probe(videoPlan()->stream, *m_config, m_bridgeId);
        }
    }

    // Every frame shown in a span, back to back: from its first key frame on as the source's
    // samples, as far as they hold no frame shown after the span (a B-frame's reference); the
    // frames before and after that encoded anew.
    void planVideo(Plan& plan, const std::vector<std::pair<double, double>>& kept)
    {
        const std::vector<Sample>& samples = plan.track->samples;
        const size_t count = samples.size();
        std::vector<size_t> shown(count); // in composition order
        std::iota(shown.begin(), shown.end(), size_t {0});
        std::stable_sort(
            shown.begin(), shown.end(), [&](size_t a, size_t b) { return samples[a].cts < samples[b].cts; });
        // How long each sample is shown: until the next one in composition order.
        std::vector<int64_t> shownFor(count);
        for (size_t k = 0; k < count; ++k)
            shownFor[shown[k]] = k + 1 < count ? samples[shown[k + 1]].cts - samples[shown[k]].cts
                                               : samples[shown[k]].duration;
        std::vector<int64_t> laterMin(count + 1, std::numeric_limits<int64_t>::max());
        for (size_t i = count; i-- > 0;)
            laterMin[i] = std::min(samples[i].cts, laterMin[i + 1]);
        // The key frame shown last at or before `cts`.
        auto keyBefore = [&](int64_t cts) {
            size_t found = 0;
            for (size_t i = 0; i < count; ++i) {
                if (samples[i].key && samples[i].cts <= cts && samples[i].cts >= samples[found].cts)
                    found = i;
            }
            return found;
        };
        const double scale = av_q2d(plan.stream->time_base);
        struct Planned {
            Out out;
            int64_t shownAt; // in the output
        };
        std::vector<Planned> planned; // in the output's decode order
        int64_t cursor = 0; // where the next piece is shown in the output
        int64_t shownEnd = 0;
        for (size_t span = 0; span < kept.size(); ++span) {
            for (const Piece& piece : shownPieces(*plan.track, std::llround(kept[span].first / scale),
                     std::llround(kept[span].second / scale), span + 1 == kept.size())) {
                const int64_t start = piece.mediaTime;
                const int64_t end = start + piece.duration;
                auto add = [&](size_t s, std::optional<size_t> bridge, size_t index) {
                    const int64_t from = std::max(samples[s].cts, start);
                    const int64_t duration = std::min(samples[s].cts + shownFor[s], end) - from;
                    // Where the source holds it, never before the sample written before it.
                    uint64_t order = samples[bridge ? m_bridges[*bridge].from : s].offset;
                    if (!planned.empty() && planned.back().out.span == span)
                        order = std::max(order, planned.back().out.order);
                    planned.push_back(
                        {{span, bridge ? index : s, bridge, 0, 0, duration, samples[s].key, order},
                            cursor + from - start});
                    shownEnd = std::max(shownEnd, cursor + from - start + duration);
                };
                // The frames shown in the piece, the one shown at its start first.
                auto begin = std::upper_bound(shown.begin(), shown.end(), start,
                    [&](int64_t time, size_t s) { return time < samples[s].cts; });
                if (begin != shown.begin())
                    --begin;
                std::vector<size_t> frames;
                for (auto it = begin; it != shown.end() && samples[*it].cts < end; ++it)
                    frames.push_back(*it);
                const auto key
                    = std::find_if(frames.begin(), frames.end(), [&](size_t s) { return samples[s].key; });
                // Encodes the frames [from, to) of `frames`, decoded from the key frame before them.
                auto bridge = [&](size_t from, size_t to) {
                    if (from >= to)
                        return;
                    requireBridge(plan);
                    const size_t decodeFrom = keyBefore(samples[frames[from]].cts);
                    size_t decodeEnd = decodeFrom;
                    for (size_t k = from; k < to; ++k)
                        decodeEnd = std::max(decodeEnd, frames[k] + 1);
                    m_bridges.push_back({decodeFrom, decodeEnd, samples[frames[from]].cts,
                        samples[frames[to - 1]].cts, to - from, {}});
                    for (size_t k = from; k < to; ++k)
                        add(frames[k], m_bridges.size() - 1, k - from);
                };
                const auto copied = static_cast<size_t>(key - frames.begin());
                bridge(0, copied);
                if (key == frames.end()) {
                    cursor = shownEnd;
                    continue;
                }
                // The longest run in decode order from the key frame that shows only frames of
                // the piece, each before every frame after the run.
                size_t last = *key;
                int64_t latest = samples[*key].cts;
                for (size_t i = *key; i < count; ++i) {
                    latest = std::max(latest, samples[i].cts);
                    if (latest >= end)
                        break;
                    if (samples[i].cts < samples[*key].cts)
                        throw notCopyable(
                            m_input, "pictures after its key frames are shown before them (open GOP)");
                    if (latest < laterMin[i + 1])
                        last = i;
                }
                if (copied > 0 && m_config
                    && !startsWithIdr(
                        m_file.read(samples[*key].offset, samples[*key].size), m_config->lengthSize))
                    throw notCopyable(m_input, "its key frames do not start afresh (open GOP)");
                size_t tail = copied;
                for (size_t i = *key; i <= last; ++i) {
                    add(i, std::nullopt, 0);
                    ++tail;
                }
                bridge(tail, frames.size());
                cursor = shownEnd;
            }
        }
        // Decode times one after the other; composition times late by as much as the most any
        // sample decodes after it is shown would be, which the one edit hides.
        int64_t dts = 0;
        int64_t delay = 0;
        for (Planned& p : planned) {
            p.out.dts = dts;
            delay = std::max(delay, dts - p.shownAt);
            dts += p.out.duration;
        }
        for (Planned& p : planned) {
            p.out.pts = p.shownAt + delay;
            plan.samples.push_back(p.out);
        }
        plan.edit = {delay, cursor};
    }

    // The pieces of a track's presentation from `from` to `to`, none of them empty: a track may
    // end before the last span does (a track that ends early just ends), but a gap elsewhere
    // could only be kept with an edit list.
    std::vector<Piece> shownPieces(const Track& track, int64_t from, int64_t to, bool last) const
    {
        std::vector<Piece> pieces = piecesOf(track, from, to);
        if (last && !pieces.empty() && pieces.back().empty())
            pieces.pop_back();
        if (std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.empty(); }))
            throw notCopyable(m_input, "one of its tracks shows nothing for a while in a kept stretch");
        return pieces;
    }

    void requireBridge(const Plan& plan)
    {
        if (m_config)
            return;
        const AVCodecParameters* par = plan.stream->codecpar;
        if (par->codec_id == AV_CODEC_ID_H264)
            m_config
                = AvcConfig::parse({par->extradata, static_cast<size_t>(std::max(par->extradata_size, 0))});
        if (!m_config)
            throw notCopyable(
                m_input, "a kept stretch starts or ends between key frames of a stream we can’t encode");
        m_bridgeId = m_config->highestId() + 1;
        if (m_bridgeId > 31)
            throw notCopyable(m_input, "its parameter sets leave no room");
    }

    // Audio frames back to back, each span's from the frame boundary nearest its start, and as
    // many frames as bring the audio nearest to where the span ends in the output: within half a
    // frame of the video at every join. The first span keeps one frame before it, hidden by the
    // edit, so the decoder starts warm.
    void planAudio(Plan& plan, const std::vector<std::pair<double, double>>& kept)
    {
        const std::vector<Sample>& samples = plan.track->samples;
        if (samples.empty())
            return;
        auto boundary = [&](size_t i) {
            return i < samples.size() ? samples[i].cts : samples.back().cts + samples.back().duration;
        };
        auto nearest = [&](int64_t time, size_t from) {
            size_t best = from;
            for (size_t i = from; i <= samples.size(); ++i) {
                if (std::llabs(boundary(i) - time) < std::llabs(boundary(best) - time))
                    best = i;
            }
            return best;
        };
        const double scale = av_q2d(plan.stream->time_base);
        int64_t cursor = 0; // output ticks
        int64_t shown = 0; // where the output's shown audio begins
        double outputStart = 0; // seconds
        auto add = [&](size_t span, size_t s) {
            plan.samples.push_back(
                {span, s, std::nullopt, cursor, cursor, samples[s].duration, true, samples[s].offset});
            cursor += samples[s].duration;
        };
        for (size_t span = 0; span < kept.size(); ++span) {
            const int64_t from = std::llround(kept[span].first / scale);
            const int64_t to = std::llround(kept[span].second / scale);
            int64_t offset = 0;
            for (const Piece& piece : shownPieces(*plan.track, from, to, span + 1 == kept.size())) {
                const size_t begin = std::min(nearest(piece.mediaTime, 0), samples.size() - 1);
                if (plan.samples.empty() && begin > 0) {
                    add(span, begin - 1);
                    shown = cursor;
                }
                // Where this piece ends in the shown output, and what is left to reach it.
                const int64_t target = std::llround(outputStart / scale) + offset + piece.duration;
                const int64_t wanted = target - (cursor - shown);
                const size_t end = std::max(nearest(boundary(begin) + wanted, begin), begin + 1);
                for (size_t s = begin; s < end && s < samples.size(); ++s)
                    add(span, s);
                offset += piece.duration;
            }
            outputStart += kept[span].second - kept[span].first;
        }
        plan.edit = {shown, cursor - shown};
    }

    uint64_t framePixels() const
    {
        const Plan* video = videoPlan();
        return video ? static_cast<uint64_t>(video->stream->codecpar->width) * video->stream->codecpar->height
                     : 0;
    }

    void encodeBridge(const Plan& video, Bridge& bridge, BridgeEncoder& encoder, Progress& progress)
    {
        const std::vector<Sample>& samples = video.track->samples;
        Decoder decoder(video.stream, m_input.context("Can’t decode"), DecodeThreads::frames);
        const av::Packet packet = av::makePacket();
        const av::Frame frame = av::makeFrame();
        auto take = [&] {
            while (decoder.receive(frame.get())) {
                if (frame->pts >= bridge.first && frame->pts <= bridge.last) {
                    frame->pict_type = AV_PICTURE_TYPE_NONE;
                    encoder.encode(frame.get(), bridge.samples);
                    progress.advance(framePixels());
                }
                av_frame_unref(frame.get());
                progress.advance(framePixels());
            }
        };
        for (size_t s = bridge.from; s < bridge.end; ++s) {
            const Sample& sample = samples[s];
            av::check(
                av_new_packet(packet.get(), static_cast<int>(sample.size)), m_input.context("Can’t read"));
            m_file.read(sample.offset, packet->data, sample.size);
            packet->pts = sample.cts;
            packet->dts = sample.dts;
            packet->duration = sample.duration;
            packet->flags = sample.key ? AV_PKT_FLAG_KEY : 0;
            decoder.send(packet.get());
            av_packet_unref(packet.get());
            take();
        }
        decoder.send(nullptr);
        take();
        encoder.encode(nullptr, bridge.samples);
        if (bridge.samples.size() != bridge.frames)
            throw MediaError(m_input.context("Can’t cut") + ": the frames before a key frame did not decode");
    }

    // The stream's parameter sets and the bridges' in one record.
    void carryBridges(AVStream* stream) const
    {
        AvcConfig merged = *m_config;
        merged.sequenceSets.insert(merged.sequenceSets.end(), m_bridgeConfig->sequenceSets.begin(),
            m_bridgeConfig->sequenceSets.end());
        merged.pictureSets.insert(
            merged.pictureSets.end(), m_bridgeConfig->pictureSets.begin(), m_bridgeConfig->pictureSets.end());
        const Bytes record = merged.write();
        AVCodecParameters* par = stream->codecpar;
        av_freep(&par->extradata);
        par->extradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            throw MediaError("Out of memory", AVERROR(ENOMEM));
        std::memcpy(par->extradata, record.data(), record.size());
        par->extradata_size = static_cast<int>(record.size());
    }

    InputFile m_input;
    mp4::Movie m_index;
    mp4::ReadFile m_file;
    std::vector<Plan> m_plans;
    std::vector<Bridge> m_bridges;
    std::optional<AvcConfig> m_config; // the source's, once a bridge needs it
    std::optional<AvcConfig> m_bridgeConfig; // the bridges', once encoded
    int m_bridgeId = 0;
    size_t m_spans = 0;
};

} // namespace

bool canCut(const fs::path& movie, const std::vector<Span>& spans)
{
    try {
        const Cutter cutter(movie, spans);
        return true;
    } catch (const MediaError&) {
        return false;
    }
}

bool keepsSamplesOf(const fs::path& copy, const fs::path& source)
{
    auto videoOf = [](const mp4::Movie& movie) -> const Track* {
        for (const Track& track : movie.tracks) {
            if (track.handler == "vide")
                return &track;
        }
        return nullptr;
    };
    const mp4::Movie ours = mp4::readMovie(copy);
    const mp4::Movie theirs = mp4::readMovie(source);
    const Track* copied = videoOf(ours);
    const Track* original = videoOf(theirs);
    if (!copied || !original)
        return false;
    const InputFile input(source);
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::optional<AvcConfig> config;
    if (stream >= 0 && input->streams[stream]->codecpar->codec_id == AV_CODEC_ID_H264) {
        const AVCodecParameters* par = input->streams[stream]->codecpar;
        config = AvcConfig::parse({par->extradata, static_cast<size_t>(std::max(par->extradata_size, 0))});
    }
    const mp4::ReadFile theirFile(source);
    auto hashOf = [](const Bytes& data) {
        return std::hash<std::string_view> {}({reinterpret_cast<const char*>(data.data()), data.size()});
    };
    std::unordered_set<size_t> own;
    for (const Sample& sample : original->samples)
        own.insert(hashOf(theirFile.read(sample.offset, sample.size)));
    const mp4::ReadFile ourFile(copy);
    return std::all_of(copied->samples.begin(), copied->samples.end(), [&](const Sample& sample) {
        const Bytes data = ourFile.read(sample.offset, sample.size);
        const std::optional<int> set = config ? pictureSetOf(data, config->lengthSize) : std::nullopt;
        return (set && *set > config->highestId()) || own.contains(hashOf(data));
    });
}

fs::path cut(const fs::path& movie, const std::vector<Span>& spans, const Destination& destination,
    const std::function<void(double)>& progress)
{
    if (spans.empty())
        throw MediaError("There is nothing to cut");
    Cutter cutter(movie, spans);
    Progress done(progress);
    cutter.plan(done);
    cutter.encodeBridges(done);
    PendingFile pending(destination);
    {
        // FFmpeg writes its own edits: its file is rewritten with ours, index at the front.
        PendingFile muxed(destination);
        {
            OutputFile output(muxed.path(), muxed.name());
            cutter.write(output, done);
            output.finish();
        }
        mp4::writeWithEdits(muxed.path(), cutter.edits(), pending.descriptor(), pending.name(),
            [&done](uint64_t bytes) { done.advance(bytes); });
    }
    return pending.place();
}

} // namespace media
