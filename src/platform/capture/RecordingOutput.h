#pragma once

#include "kit/Codec.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <QObject>
#include <QString>
#include <QStringList>

namespace capture {

class PartWriter;
struct OutputReport;

// One part file of a recording. Attached to a running CaptureStream it writes every frame and sound
// sample from then on; detached (or when the stream stops) it finishes the file on a thread of its
// own and reports `finished` on the GUI thread. Pause is a detach; Resume is a new output attached
// to the same stream. Parts of one stream share their encoder settings, so they join by stream copy.
//
// The file is a fragmented MP4, private to the user (0600): a process that dies mid-part leaves a
// part that opens up to its last keyframe (one a second). A file that failed (a full disk) keeps
// what it holds, the same way. Made and used on the GUI thread.
class RecordingOutput : public QObject {
    Q_OBJECT

public:
    using Id = quint64;

    // Writes `path`, which must not exist yet, with `codec`.
    RecordingOutput(std::filesystem::path path, Codec codec, QObject* parent = nullptr);
    ~RecordingOutput() override;

    // Outputs are told apart by a counter, never by their address.
    Id id() const { return m_id; }
    const std::filesystem::path& path() const { return m_path; }
    Codec codec() const { return m_codec; }
    // Frames written so far.
    qint64 framesWritten() const;
    // Waits, on any thread, until the part file is complete and closed, at most `timeout`; true at
    // once for an output never attached. The writer goes on after the output is detached.
    bool waitUntilWritten(std::chrono::milliseconds timeout) const;

    // The video codec types outputs can write: "avc1" with libx264, "hvc1" with libx265.
    static QStringList availableVideoCodecTypes();

signals:
    // The file is complete, or failed with `error` (then it holds what was written up to its last
    // keyframe, or nothing). Once per output.
    void finished(quint64 id, const QString& error);

private:
    friend class CaptureStream;

    // What the writer calls when the file is complete: a report queued to this object, if it still
    // exists then.
    std::function<void(const QString&)> reporter() const;

    const Id m_id;
    const std::filesystem::path m_path;
    const Codec m_codec;
    std::shared_ptr<OutputReport> m_report;
    std::shared_ptr<PartWriter> m_writer; // set while or after it is attached
};

} // namespace capture
