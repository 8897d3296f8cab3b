#pragma once

// Internal to the media layer.

#include "platform/media/Composition.h"
#include "platform/media/Orientation.h"
#include "platform/media/StreamSource.h"

#include <cmath>
#include <deque>
#include <QTransform>

namespace media {

// Seeking lands on a key frame whose picture may still come after the target (reordered
// frames): then the reader seeks again this much earlier, a few times.
constexpr double kSeekBack = 1.0;
constexpr int kSeekTries = 4;
// Frames further than this before a target are not the one shown there at any ordinary frame
// rate, so those that are no reference for another need not be decoded on the way.
constexpr double kSkipMargin = 0.5;
// Decoded frames kept behind the current one for steps back (about 3 MB each at 1080p).
constexpr size_t kRecentFrames = 8;

// The video track: decodes frames in order and keeps the last one at or before the target.
class VideoSource {
public:
    // `stepsBack`: keep the frames decoded just before the current one, for steps back.
    VideoSource(
        const Composition& composition, const CompositionTrack& track, DecodeThreads threads, bool stepsBack)
        : m_source(composition.source, AVMEDIA_TYPE_VIDEO, track.sourceIndex, threads)
        , m_turn(orientation(m_source.stream()))
        , m_stepsBack(stepsBack)
    {
    }

    const AVStream* stream() const { return m_source.stream(); }
    const QTransform& turn() const { return m_turn; }
    std::string context(const char* what) const { return m_source.context(what); }

    // The last frame with a time at or before `target` (stream time base); the first frame when
    // none is that early. Null when nothing decodes.
    const AVFrame* shownAt(int64_t target)
    {
        const int64_t skip = target - std::llround(kSkipMargin / av_q2d(m_source.stream()->time_base));
        if (m_haveCurrent && target < m_currentPts) {
            if (const AVFrame* recent = recentAt(target))
                return recent;
        }
        m_source.skipBefore(skip);
        if (!m_haveCurrent || target < m_currentPts || keyFrameBetween(target))
            seekTo(target);
        while (true) {
            if (!m_haveNext && !decode(m_next.get(), m_nextPts))
                break;
            m_haveNext = true;
            if (m_haveCurrent && m_nextPts > target)
                break;
            std::swap(m_current, m_next);
            if (m_haveCurrent)
                keepRecent(std::move(m_next), m_currentPts, skip);
            m_next = av::makeFrame();
            m_currentPts = m_nextPts;
            m_haveCurrent = true;
            m_haveNext = false;
        }
        return m_haveCurrent ? m_current.get() : nullptr;
    }

    // The first frame from the key frame at or before `target`.
    const AVFrame* keyFrameAt(int64_t target)
    {
        m_source.skipBefore(INT64_MIN);
        restartAt(target);
        m_haveCurrent = decode(m_current.get(), m_currentPts);
        return m_haveCurrent ? m_current.get() : nullptr;
    }

private:
    // Whether a key frame the decoder has not been given yet lies at or before the target: then
    // seeking to it is quicker than decoding on. (Index times are decoding times, like the
    // packets'.)
    bool keyFrameBetween(int64_t target) const
    {
        const AVIndexEntry* entry
            = avformat_index_get_entry_from_timestamp(m_source.stream(), target, AVSEEK_FLAG_BACKWARD);
        return entry && entry->timestamp > m_source.lastSent().value_or(m_currentPts);
    }

    // The frame before the current one, kept unless frames after it may have been skipped.
    void keepRecent(av::Frame frame, int64_t pts, int64_t skip)
    {
        if (pts < skip || !m_stepsBack) {
            m_recent.clear();
            return;
        }
        m_recent.push_back({std::move(frame), pts});
        if (m_recent.size() > kRecentFrames)
            m_recent.pop_front();
    }

    // The last kept frame at or before `target`, which lies before the current frame; null when
    // the kept ones start later.
    const AVFrame* recentAt(int64_t target) const
    {
        for (auto kept = m_recent.rbegin(); kept != m_recent.rend(); ++kept) {
            if (kept->pts <= target)
                return kept->frame.get();
        }
        return nullptr;
    }

    void restartAt(int64_t target)
    {
        m_recent.clear();
        m_haveCurrent = false;
        m_haveNext = false;
        m_source.restartAt(target);
    }

    void seekTo(int64_t target)
    {
        const AVStream* stream = m_source.stream();
        const int64_t back = std::llround(kSeekBack / av_q2d(stream->time_base));
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        for (int attempt = 0; attempt <= kSeekTries; ++attempt) {
            // The demuxer's seek can land on a later key frame (an index that runs back in time,
            // as a cut's edit lists make it): at last the reader starts from the first sample.
            const int64_t at = attempt < kSeekTries ? target - back * attempt : firstTimestamp() - back;
            restartAt(at);
            if (!decode(m_current.get(), m_currentPts))
                return;
            m_haveCurrent = true;
            // A target before the first frame shows the first frame.
            if (m_currentPts <= target || m_currentPts <= start)
                return;
        }
    }

    // The earliest time in the stream's index.
    int64_t firstTimestamp() const
    {
        int64_t first = 0;
        const int entries = avformat_index_get_entries_count(m_source.stream());
        for (int i = 0; i < entries; ++i)
            first = std::min(first, avformat_index_get_entry(m_source.stream(), i)->timestamp);
        return first;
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

    struct Recent {
        av::Frame frame;
        int64_t pts;
    };

    StreamSource m_source;
    QTransform m_turn;
    bool m_stepsBack;
    av::Frame m_current = av::makeFrame();
    av::Frame m_next = av::makeFrame();
    int64_t m_currentPts = 0;
    int64_t m_nextPts = 0;
    bool m_haveCurrent = false;
    bool m_haveNext = false;
    // The frames decoded in a row just before the current one, oldest first: stepping back among
    // them needs no seek.
    std::deque<Recent> m_recent;
};

} // namespace media
