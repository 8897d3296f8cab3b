#include "platform/media/MovieCut.h"

#include "platform/media/InputFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/Mp4Index.h"
#include "platform/media/OutputFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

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

// The samples of one piece to copy and the edit showing them, in the source's ticks.
struct Run {
    size_t first = 0; // in decode order
    size_t last = 0;
    Edit edit;
    int64_t shift = 0; // added to every time of the run on the way out
    int64_t ctsShift = 0; // added to the composition times besides
};

struct Plan {
    const Track* track = nullptr;
    const AVStream* stream = nullptr;
    bool video = false;
    std::vector<std::vector<Run>> runs; // per span
    std::vector<Edit> edits; // the output's edit list, in the source's ticks
};

// Video: from the key frame with the latest composition time at or before the start, through
// the last sample (in decode order) shown before the end: later ones are the references of
// earlier B-frames, hidden by the edit.
std::optional<Run> videoRun(const Track& track, const Piece& piece)
{
    const std::vector<Sample>& samples = track.samples;
    const int64_t start = piece.mediaTime;
    const int64_t end = start + piece.duration;
    std::optional<size_t> first;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].key && samples[i].cts <= start && (!first || samples[i].cts >= samples[*first].cts))
            first = i;
    }
    if (!first)
        first = 0;
    std::optional<size_t> last;
    for (size_t i = *first; i < samples.size(); ++i) {
        if (samples[i].cts < end)
            last = i;
    }
    if (!last || samples.empty())
        return std::nullopt;
    return Run {*first, *last, piece};
}

// Audio: the edit begins and ends on the frame boundaries nearest the piece's (a reader drops
// a frame that straddles the start of any edit but the first), and one frame before it goes
// along so the decoder starts warm.
std::optional<Run> audioRun(const Track& track, const Piece& piece)
{
    const std::vector<Sample>& samples = track.samples;
    if (samples.empty())
        return std::nullopt;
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
    const size_t begin = std::min(nearest(piece.mediaTime, 0), samples.size() - 1);
    const size_t end = std::max(nearest(piece.mediaTime + piece.duration, begin), begin + 1);
    return Run {begin > 0 ? begin - 1 : 0, end - 1, {boundary(begin), boundary(end) - boundary(begin)}};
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
                throw MediaError(m_input.context("Can’t cut") + " without re-encoding: MPEG-4 can’t hold its "
                    + avcodec_get_name(stream->codecpar->codec_id));
            const Track* track = trackOf(m_index, stream);
            if (!track)
                throw MediaError(m_input.context("Can’t cut") + ": its index lacks a track");
            m_plans.push_back({track, stream, stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO, {}, {}});
        }
        plan(spans);
    }

    void write(OutputFile& output, const std::function<void(double)>& progress)
    {
        std::vector<AVStream*> streams;
        for (const Plan& plan : m_plans)
            streams.push_back(output.addCopyOf(plan.stream));
        av::Dictionary options;
        output.begin(options);
        // The muxer may choose a finer time base than the source's.
        for (size_t i = 0; i < m_plans.size(); ++i) {
            for (Edit& edit : m_plans[i].edits) {
                edit.duration
                    = av_rescale_q(edit.duration, m_plans[i].stream->time_base, streams[i]->time_base);
                if (!edit.empty())
                    edit.mediaTime
                        = av_rescale_q(edit.mediaTime, m_plans[i].stream->time_base, streams[i]->time_base);
            }
        }

        uint64_t total = 0;
        for (const Plan& plan : m_plans) {
            for (const auto& runs : plan.runs) {
                for (const Run& run : runs) {
                    for (size_t s = run.first; s <= run.last; ++s)
                        total += plan.track->samples[s].size;
                }
            }
        }
        uint64_t done = 0;
        auto reported = std::chrono::steady_clock::now();
        const av::Packet packet = av::makePacket();
        for (size_t span = 0; span < m_spans; ++span) {
            // In file order, as the source interleaves its tracks.
            struct Item {
                size_t plan;
                const Run* run;
                size_t sample;
            };
            std::vector<Item> items;
            for (size_t p = 0; p < m_plans.size(); ++p) {
                for (const Run& run : m_plans[p].runs[span]) {
                    for (size_t s = run.first; s <= run.last; ++s)
                        items.push_back({p, &run, s});
                }
            }
            std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
                return m_plans[a.plan].track->samples[a.sample].offset
                    < m_plans[b.plan].track->samples[b.sample].offset;
            });
            for (const Item& item : items) {
                const Sample& sample = m_plans[item.plan].track->samples[item.sample];
                av::check(av_new_packet(packet.get(), static_cast<int>(sample.size)), output.context());
                m_file.read(sample.offset, packet->data, sample.size);
                packet->dts = sample.dts + item.run->shift;
                packet->pts = sample.cts + item.run->shift + item.run->ctsShift;
                packet->duration = sample.duration;
                packet->flags = sample.key ? AV_PKT_FLAG_KEY : 0;
                packet->stream_index = static_cast<int>(item.plan);
                av_packet_rescale_ts(
                    packet.get(), m_plans[item.plan].stream->time_base, streams[item.plan]->time_base);
                output.write(packet.get());
                av_packet_unref(packet.get());
                done += sample.size;
                const auto now = std::chrono::steady_clock::now();
                if (progress && now - reported >= kProgressInterval) {
                    reported = now;
                    progress(static_cast<double>(done) / static_cast<double>(std::max<uint64_t>(total, 1)));
                }
            }
        }
    }

    std::vector<std::vector<Edit>> edits() const
    {
        std::vector<std::vector<Edit>> edits;
        for (const Plan& plan : m_plans)
            edits.push_back(plan.edits);
        return edits;
    }

private:
    void plan(const std::vector<Span>& spans)
    {
        m_spans = spans.size();
        const auto video
            = std::find_if(m_plans.begin(), m_plans.end(), [](const Plan& plan) { return plan.video; });
        for (const Span& span : spans) {
            double start = span.start;
            // Each span begins where the frame shown at its start begins, so that frame is shown
            // whole, and keeps its length.
            if (video != m_plans.end()) {
                const double scale = av_q2d(video->stream->time_base);
                start = static_cast<double>(frameStart(*video->track, std::llround(span.start / scale)))
                    * scale;
            }
            const double end = span.end - (span.start - start);
            for (Plan& plan : m_plans) {
                const double scale = av_q2d(plan.stream->time_base);
                std::vector<Run> runs;
                for (const Piece& piece :
                    piecesOf(*plan.track, std::llround(start / scale), std::llround(end / scale))) {
                    if (piece.empty()) {
                        plan.edits.push_back(piece);
                        continue;
                    }
                    const std::optional<Run> run
                        = plan.video ? videoRun(*plan.track, piece) : audioRun(*plan.track, piece);
                    if (!run) {
                        plan.edits.push_back({-1, piece.duration});
                        continue;
                    }
                    runs.push_back(*run);
                    plan.edits.push_back({}); // filled in by the layout
                }
                plan.runs.push_back(std::move(runs));
            }
        }
        for (Plan& plan : m_plans)
            layOut(plan);
        // A track without a sample cannot be written; trailing nothing is no edit.
        std::erase_if(m_plans, [](const Plan& plan) {
            return std::all_of(
                plan.runs.begin(), plan.runs.end(), [](const auto& runs) { return runs.empty(); });
        });
        for (Plan& plan : m_plans) {
            while (!plan.edits.empty() && plan.edits.back().empty())
                plan.edits.pop_back();
        }
        if (m_plans.empty())
            throw MediaError(m_input.context("Can’t cut") + ": the kept stretches hold nothing");
    }

    // Runs back to back in the media, each starting after every composition time of the one
    // before. A reader times each edit from its first shown sample in decode order, so every
    // run gets the same distance from that sample's decode time to the edit's start, by moving
    // its composition times; a composition before the decode time is moved out of the way too.
    static void layOut(Plan& plan)
    {
        const std::vector<Sample>& samples = plan.track->samples;
        auto lead = [&](const Run& run) {
            for (size_t s = run.first; s <= run.last; ++s) {
                const Sample& sample = samples[s];
                if (sample.cts >= run.edit.mediaTime && sample.cts < run.edit.mediaTime + run.edit.duration)
                    return run.edit.mediaTime - sample.dts;
            }
            return int64_t {0};
        };
        int64_t most = 0;
        int64_t early = 0;
        for (const auto& runs : plan.runs) {
            for (const Run& run : runs) {
                most = std::max(most, lead(run));
                for (size_t s = run.first; s <= run.last; ++s)
                    early = std::max(early, samples[s].dts - samples[s].cts);
            }
        }
        int64_t cursor = 0;
        size_t edit = 0;
        for (auto& runs : plan.runs) {
            for (Run& run : runs) {
                while (!plan.edits[edit].empty() || plan.edits[edit].duration != 0)
                    ++edit;
                run.shift = cursor - samples[run.first].dts;
                run.ctsShift = most - lead(run) + early;
                plan.edits[edit++] = {run.edit.mediaTime + run.shift + run.ctsShift, run.edit.duration};
                for (size_t s = run.first; s <= run.last; ++s) {
                    const Sample& sample = samples[s];
                    cursor = std::max({cursor, sample.dts + run.shift + sample.duration,
                        sample.cts + run.shift + run.ctsShift + sample.duration});
                }
            }
        }
    }

    InputFile m_input;
    mp4::Movie m_index;
    mp4::ReadFile m_file;
    std::vector<Plan> m_plans;
    size_t m_spans = 0;
};

} // namespace

bool canCut(const fs::path& movie)
{
    try {
        const InputFile input(movie);
        const mp4::Movie index = mp4::readMovie(movie);
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* stream = input->streams[i];
            if (copied(stream) && (!mp4Holds(stream->codecpar->codec_id) || !trackOf(index, stream)))
                return false;
        }
        return true;
    } catch (const MediaError&) {
        return false;
    }
}

fs::path cut(const fs::path& movie, const std::vector<Span>& spans, const Destination& destination,
    const std::function<void(double)>& progress)
{
    if (spans.empty())
        throw MediaError("There is nothing to cut");
    Cutter cutter(movie, spans);
    PendingFile pending(destination);
    {
        // FFmpeg writes one edit per track at most: its file is rewritten with ours.
        PendingFile muxed(destination);
        {
            OutputFile output(muxed.path(), muxed.name());
            cutter.write(output, progress);
            output.finish();
        }
        mp4::writeWithEdits(muxed.path(), cutter.edits(), pending.descriptor(), pending.name());
    }
    return pending.place();
}

} // namespace media
