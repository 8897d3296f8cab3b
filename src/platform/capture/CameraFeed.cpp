#include "platform/capture/CameraFeed.h"

#include "platform/capture/CameraSource.h"
#include "platform/capture/MonotonicClock.h"

#include <QPromise>

namespace capture {

CameraFeed::CameraFeed()
{
    m_queue.setMaxThreadCount(1);
}

CameraFeed::~CameraFeed()
{
    m_queue.waitForDone();
    stopRunning();
}

QFuture<void> CameraFeed::start()
{
    // A promise rather than QtConcurrent::run: waiting on a QtConcurrent future may run its task
    // on the waiting thread ahead of the queue, which would break the order of starts and stops.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> started = promise->future();
    promise->start();
    m_queue.start([this, promise] {
        configure();
        startRunning();
        promise->finish();
    });
    return started;
}

void CameraFeed::stop()
{
    // Fire and forget: the serial queue runs it after any start before it.
    m_queue.start([this] { stopRunning(); });
}

void CameraFeed::configure()
{
    if (m_configured)
        return;
    m_configured = true; // a camera that failed once is not tried again in this process
    m_source = openCameraSource();
    m_hasInput = m_source != nullptr;
}

void CameraFeed::startRunning()
{
    if (!m_source || m_running)
        return;
    if (m_reader.joinable())
        m_reader.join(); // a reader that ended on a device error
    m_running = true;
    m_reader = std::thread([this] { read(); });
}

void CameraFeed::stopRunning()
{
    m_running = false;
    if (m_reader.joinable())
        m_reader.join();
}

void CameraFeed::read()
{
    while (m_running) {
        const int64_t now = monotonicNs();
        if (m_source->update(now))
            break;
        const FramePtr picture = m_source->grab(now);
        if (!picture)
            continue;
        // A copy: the frame goes back to its source's pool at once.
        const QImage image
            = QImage(picture->data, picture->width, picture->height, picture->stride, QImage::Format_RGB32)
                  .copy();
        QMetaObject::invokeMethod(
            this, [this, image] { emit frame(image); }, Qt::QueuedConnection);
    }
    m_running = false;
}

} // namespace capture
