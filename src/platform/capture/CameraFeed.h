#pragma once

#include <atomic>
#include <memory>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <thread>

namespace capture {

class FrameSource;

// The camera picture for the bubble, from the camera source (CameraSource.h) read on a thread
// of its own and delivered as images on the GUI thread. Configuring, starting and stopping
// happen one after another on a serial worker; the source is opened once per process, a failure
// included.
class CameraFeed : public QObject {
    Q_OBJECT
public:
    CameraFeed();
    ~CameraFeed() override;

    // Configures on first use, then starts reading; the future ends once reading runs (or there is
    // nothing to read).
    QFuture<void> start();
    // Enqueues the stop and returns at once; it runs after a start enqueued earlier.
    void stop();

    // Whether a camera was opened by the configuration; false before it and on failure.
    bool hasInput() const { return m_hasInput; }

signals:
    // The newest picture, upright and not mirrored.
    void frame(const QImage& image);

private:
    void configure();
    void startRunning();
    void stopRunning();
    void read();

    QThreadPool m_queue;
    bool m_configured = false; // touched only on m_queue
    std::atomic<bool> m_hasInput = false;
    std::unique_ptr<FrameSource> m_source;
    std::thread m_reader;
    std::atomic<bool> m_running = false;
};

} // namespace capture
