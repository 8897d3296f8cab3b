#pragma once

// Internal to the media layer.

#include "platform/media/Composition.h"
#include "platform/media/Orientation.h"
#include "platform/media/StreamSource.h"

#include <cmath>
#include <QTransform>

namespace media {

// Seeking lands on a key frame whose picture may still come after the target (reordered
// frames): then the reader seeks again this much earlier, a few times.
constexpr double kSeekBack = 1.0;
constexpr int kSeekTries = 4;
// Frames further than this before a target are not the one shown there at any ordinary frame
// rate, so those that are no reference for another need not be decoded on the way.
constexpr double kSkipMargin = 0.5;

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
        m_source.skipBefore(target - std::llround(kSkipMargin / av_q2d(m_source.stream()->time_base)));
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

} // namespace media
