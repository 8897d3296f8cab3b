/*
 * Connects an output on the GUI thread with the thread that writes its file. The callback from
 * reporter() holds the shared OutputReport rather than the output, and the destructor clears the
 * owner in it, so a late report finds nobody and is dropped. m_writer is null until the output is
 * attached, and counting and waiting allow for that.
 */
#include "platform/capture/RecordingOutput.h"

#include "platform/capture/PartWriter.h"

#include <atomic>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace capture {

namespace {

std::atomic<RecordingOutput::Id> nextOutputId {1};

} // namespace

// Lets the writer's thread reach the output on the GUI thread while, and only while, it exists.
struct OutputReport {
    std::mutex mutex;
    RecordingOutput* owner;
};

RecordingOutput::RecordingOutput(std::filesystem::path path, Codec codec, QObject* parent)
    : QObject(parent)
    , m_id(nextOutputId++)
    , m_path(std::move(path))
    , m_codec(codec)
    , m_report(std::make_shared<OutputReport>())
{
    m_report->owner = this;
}

RecordingOutput::~RecordingOutput()
{
    // Waits for a report that is just being queued; Qt discards queued calls to an object that is
    // destroyed.
    const std::lock_guard lock(m_report->mutex);
    m_report->owner = nullptr;
}

qint64 RecordingOutput::framesWritten() const
{
    return m_writer ? m_writer->framesWritten() : 0;
}

bool RecordingOutput::waitUntilWritten(std::chrono::milliseconds timeout) const
{
    return !m_writer || m_writer->waitUntilDone(timeout);
}

std::function<void(const QString&)> RecordingOutput::reporter() const
{
    return [report = m_report, id = m_id](const QString& error) {
        // Held until the call is queued, so the output cannot be destroyed between the check and
        // its use.
        const std::lock_guard lock(report->mutex);
        if (RecordingOutput* output = report->owner)
            QMetaObject::invokeMethod(
                output, [output, id, error] { emit output->finished(id, error); }, Qt::QueuedConnection);
    };
}

QStringList RecordingOutput::availableVideoCodecTypes()
{
    QStringList types;
    // Depends on how libavcodec was built, so the list may be empty.
    if (avcodec_find_encoder_by_name("libx264"))
        types << QStringLiteral("avc1");
    if (avcodec_find_encoder_by_name("libx265"))
        types << QStringLiteral("hvc1");
    return types;
}

} // namespace capture
