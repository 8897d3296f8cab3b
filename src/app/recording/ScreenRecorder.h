#pragma once

#include "app/recording/RecordedTime.h"
#include "app/recording/Recording.h"
#include "kit/Codec.h"
#include "kit/RecordingOptions.h"

#include <filesystem>
#include <functional>
#include <map>
#include <QObject>
#include <set>
#include <vector>

// The capture controller: one object on the GUI thread that knows whether a
// recording is being set up, runs, is paused or is being saved, and owns the
// live recording options and the most recent saved recording.
class ScreenRecorder : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, selecting, countdown, recording, paused, finishing };
    using Instant = RecordedTime::Instant;
    // Recording outputs are told apart by a counter, never by address: an
    // address can be reused by the next output while a report is in flight.
    using OutputId = quint64;

    // Made on first use and kept for the life of the process.
    static ScreenRecorder& shared();

    Phase phase() const { return m_phase; }

    const RecordingOptions& options() const { return m_options; }
    // Notifies and saves only when the record differs from the current one.
    void setOptions(const RecordingOptions& options);
    // Changes fields in place: observers hear of it every time, the store only
    // when the record has changed.
    void updateOptions(const std::function<void(RecordingOptions&)>& change);

    const std::optional<Recording>& last() const { return m_last; }

    // What the last stream was built with.
    const std::vector<quint32>& keptWindows() const { return m_keptWindows; }
    bool excludesSelf() const { return m_excludesSelf; }
    Codec codec() const { return m_codec; }

    // Recorded seconds at an instant; stands still while paused or idle.
    double elapsed(Instant at) const { return m_time.elapsed(at); }

    // Poses the views in a phase with a frozen elapsed time, for photographs.
    // Touches no stream, output, panel or session.
    void preview(Phase phase, double elapsed);

    // The end of a recording output, reported on the GUI thread (a failed
    // output counts as ended): resumes whoever waits for it, or keeps it for a
    // later wait that then ends at once.
    void outputDidFinish(OutputId id);

signals:
    void phaseChanged();
    void optionsChanged();
    void lastChanged();

private:
    ScreenRecorder();

    void setPhase(Phase phase);

    Phase m_phase = Phase::idle;
    RecordingOptions m_options;
    std::optional<Recording> m_last;
    std::vector<quint32> m_keptWindows;
    bool m_excludesSelf = false;
    Codec m_codec = Codec::h264;

    // Start token: a start in flight that finds it changed gives up.
    qint64 m_session = 0;
    // Ended parts, in recording order: their outputs, not yet awaited, and
    // their files.
    std::vector<OutputId> m_pending;
    std::vector<std::filesystem::path> m_segments;
    RecordedTime m_time;
    // Outputs that ended while nobody waited for them, and who waits for which.
    std::set<OutputId> m_finished;
    std::map<OutputId, std::function<void()>> m_waiters;
};
