#pragma once

#include "platform/capture/Frame.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <QString>
#include <span>
#include <vector>

namespace media {
class MovieWriter;
struct MovieSettings;
} // namespace media

namespace capture {

// The writing side of one recording output: a queue the capture threads fill and a thread of its
// own that encodes it into one part file. The thread holds the writer until the file is finished,
// so that whoever lets go of it last never waits for the encoder. Video frames come with their slot from the
// part's start, audio samples with their position in samples from the part's start; gaps become silence, so
// that every track ends where the video does.
class PartWriter {
public:
    // Called on the writer's thread once the file is complete; the text is empty on success.
    using Finished = std::function<void(const QString& error)>;
    // Called on the writer's thread at the first failure to write, as soon as it happens; what comes
    // after it is let go.
    using Failed = std::function<void(const QString& error)>;

    // Creates the file, opens the encoders and starts the thread, which runs until end(). Throws
    // CaptureError.
    static std::shared_ptr<PartWriter> open(const std::filesystem::path& path,
        const media::MovieSettings& settings, int queueDepth, Finished finished, Failed failed);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // False when the queue is full: the encoder is behind and the frame is dropped.
    bool pushVideo(FramePtr frame, int64_t slot);
    // No samples: the track is silent up to `position`, unless it has more already. Samples before
    // what the track has are let go.
    void pushAudio(int track, std::span<const float> samples, int64_t position);
    // No more input: the part is `length` frame slots long. The file is finished on the writer's thread.
    void end(int64_t length);

    int64_t framesWritten() const;
    // Waits until the file is complete and closed (or removed), at most `timeout`; false when it is not.
    bool waitUntilDone(std::chrono::milliseconds timeout);

private:
    struct Item {
        FramePtr frame; // a video frame, or else samples of `track`
        int64_t at = 0;
        int track = -1;
        std::vector<float> samples;
    };

    PartWriter(const std::filesystem::path& path, const media::MovieSettings& settings, int queueDepth,
        Finished finished, Failed failed);
    void run();
    void writeAudio(int track, std::span<const float> samples, int64_t position);
    void finish();

    std::unique_ptr<media::MovieWriter> m_writer;
    const int m_queueDepth;
    Finished m_finished;
    Failed m_failed;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    std::deque<Item> m_queue;
    int m_queuedFrames = 0;
    int64_t m_length = -1; // set by end()
    int64_t m_framesWritten = 0;
    std::vector<int64_t> m_audioWritten; // samples written per track
};

} // namespace capture
