#pragma once

#include "app/recording/RecordedTime.h"
#include "app/recording/Recording.h"
#include "app/recording/RecordKind.h"
#include "app/recording/Selection.h"
#include "kit/Codec.h"
#include "kit/RecordingOptions.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <set>
#include <vector>

class QScreen;
namespace capture {
class CaptureStream;
class RecordingOutput;
class RedirectionHold;
} // namespace capture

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
    // Where recordings are saved: the test folder, the chosen folder, or the desktop.
    std::filesystem::path saveFolder() const;
    // Notifies and saves only when the record differs from the current one.
    void setOptions(const RecordingOptions& options);
    // Changes fields in place: observers hear of it every time, the store only
    // when the record has changed.
    void updateOptions(const std::function<void(RecordingOptions&)>& change);

    const std::optional<Recording>& last() const { return m_last; }

    // What the last stream was built with.
    const std::vector<quint32>& keptWindows() const { return m_keptWindows; }
    bool excludesSelf() const { return m_excludesSelf; }
    // The codec of the recording that runs or ran last.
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

    // Starts a recording of that kind with the picker where it needs one, from
    // the event loop; returns at once.
    void record(RecordKind kind);
    // Sets up and starts a recording; a ready selection skips the picker. True
    // once the recording runs. Never throws; safe to drop or to await. A start
    // that is overtaken by a stop or a newer start gives up at its next check
    // and leaves the recorder to whoever overtook it.
    QCoro::Task<bool> start(RecordKind kind, std::optional<Selection> selection);

    // What Stop means in the current phase: closes the picker, abandons the
    // countdown, or ends the recording, which is then saved. A running or paused
    // recording is finishing when this returns, so a second Stop does nothing.
    void stop();
    // Ends the running part and keeps it; the stream goes on.
    void pause();
    // Starts a new part on the same stream.
    void resume();
    // For the application's last moments: stops, and serves the event loop until
    // a running recording is saved (or a bounded wait ran out).
    void finishBeforeQuit();
    // Makes an end of the process by exit() (the display connection broke: the platform plugin
    // then exits) save a recording that runs, without the event loop and without the display.
    static void saveOnExit();
    // The process's very end, after the event loop and the application object have gone: ends
    // the capture, waits for the part files and saves what no save took, on this thread.
    void saveNow();

signals:
    void phaseChanged();
    void optionsChanged();
    void lastChanged();

private:
    // What the stream builder hands back: a running stream with its first part.
    struct Started {
        std::unique_ptr<capture::CaptureStream> stream;
        std::unique_ptr<capture::RecordingOutput> output;
    };

    ScreenRecorder();
    ~ScreenRecorder() override;

    void setPhase(Phase phase);
    // Ends the wait for the output, if there is one; exactly once per wait.
    bool resumeWaiter(OutputId id);

    // Builds and starts the stream and its first part; sets keptWindows and
    // excludesSelf. Throws RecError or capture::CaptureError.
    QCoro::Task<Started> makeStream(QPointer<QScreen> screen, std::optional<Rect> area,
        std::optional<quint32> windowId, bool mic, RecordingOptions options);
    // A new part writing a fresh file in the temporary folder; not attached.
    std::unique_ptr<capture::RecordingOutput> makeOutput(Codec codec);
    QCoro::Task<> finish();
    // Until the output has ended or 5 s have passed.
    QCoro::Task<> waitForFinish(OutputId id);
    // Whether the stream is the one of a recording that runs or is paused.
    bool recordsWith(quint64 streamId) const;
    void streamDidStop(quint64 streamId, const QString& reason);
    // The picture goes on: the notice says the sound is missing from now on.
    void soundDidStop(quint64 streamId);
    // Orders out the control, the countdown, the outline and a visible bubble.
    void hidePanels();
    // Ends a start that cannot go on: panels down, idle, and the notice with the reason.
    void failStart(const QString& reason);
    void hideBubble();

    struct OutputWait;

    Phase m_phase = Phase::idle;
    RecordingOptions m_options;
    std::optional<Recording> m_last;
    std::vector<quint32> m_keptWindows;
    bool m_excludesSelf = false;
    Codec m_codec = Codec::h264;

    // Start token: a start in flight that finds it changed gives up.
    qint64 m_session = 0;
    // The session of the start that last put up the camera bubble.
    qint64 m_bubbleSession = 0;
    // Windows keep their own pixels under our panels from the start of a flow to its end.
    std::unique_ptr<capture::RedirectionHold> m_redirection;
    std::unique_ptr<capture::CaptureStream> m_stream;
    // The running part; its file is m_output->path().
    std::unique_ptr<capture::RecordingOutput> m_output;
    // Ended parts, in recording order: their outputs, not yet awaited, and
    // their files.
    std::vector<std::unique_ptr<capture::RecordingOutput>> m_pending;
    std::vector<std::filesystem::path> m_segments;
    RecordedTime m_time;
    // Outputs that ended while nobody waited for them, and who waits for which.
    std::set<OutputId> m_finished;
    std::map<OutputId, std::function<void()>> m_waiters;
};
