#pragma once

#include "platform/capture/CaptureFilter.h"
#include "platform/capture/StreamConfiguration.h"

#include <memory>
#include <QFuture>
#include <QObject>

namespace capture {

class RecordingOutput;

// A running capture of one display, area or window, with the sound of the default output and the
// microphone as the configuration asks.
//
// Every source is stamped on one monotonic clock. Video comes at a constant `fps`: each frame slot
// gets a picture, on a screen that does not change too, and a slot the grabber missed (a late
// wake-up, a picture that could not be read) repeats the last one, so a movie is never played fast
// or cut short. Capture, each sound source and each output's
// encoder run on threads of their own, joined by bounded queues; a frame an encoder is too slow to
// take is counted in the statistics and shows as the previous frame lasting longer.
//
// Threading: make, start, stop, attach and detach on the GUI thread. `stopped` is emitted on the GUI
// thread. Destroying a running stream stops it and waits for its threads.
class CaptureStream : public QObject {
    Q_OBJECT

public:
    using Id = quint64;

    struct Statistics {
        qint64 filled = 0; // frame slots filled
        qint64 repeated = 0; // slots given the previous picture again
        qint64 dropped = 0; // frames an output's full queue could not take
    };

    CaptureStream(const CaptureFilter& filter, const StreamConfiguration& config, QObject* parent = nullptr);
    ~CaptureStream() override;

    Id id() const { return m_id; }
    const CaptureFilter& filter() const;
    const StreamConfiguration& configuration() const;
    // Whether the frames really leave out what the filter excludes (the X server can composite).
    bool excludesWindows() const;
    Statistics statistics() const;

    // Opens the display, takes the first frame and opens the sound sources, on a worker thread. The
    // future fails with CaptureError when the display cannot be recorded. The picture does not wait
    // for the sound: a track is silent until its source sends its first samples, stays silent when
    // the sound server refuses the source (soundProblem() tells why), and is silent while its source
    // is lost.
    QFuture<void> startCapture();
    // Once the start has run: why some sound is not recorded, or empty.
    QString soundProblem() const;
    // Ends every attached output, which then finish their files and report, and joins the capture's
    // threads, on a worker thread. Outputs of a stream that never started report "Nothing was
    // recorded." and leave no file.
    QFuture<void> stopCapture();

    // `output` writes from the next frame on (attached before the start: from the first). Throws
    // CaptureError when its file or its encoders cannot be opened, when it was attached before or when
    // the stream has stopped.
    void addRecordingOutput(RecordingOutput& output);
    // `output` ends after the last frame taken so far (its sound up to the same instant), then finishes
    // its file and reports. Throws CaptureError when it is not attached.
    void removeRecordingOutput(RecordingOutput& output);

signals:
    // The system ended the stream: the window closed or the display is gone. The attached outputs
    // keep what they have; stop the stream to finish them.
    void stopped(quint64 id, const QString& reason);
    // A sound source was lost (the sound server stopped, the microphone went away). The stream goes
    // on, its track carries silence until the source is back, and then its sound again.
    void soundInterrupted(quint64 id);

private:
    struct Engine;

    const Id m_id;
    std::shared_ptr<Engine> m_engine;
};

} // namespace capture
