/*
 * Capture threads and the encoding thread meet at a queue under m_mutex: pushVideo(), pushAudio()
 * and end() fill or close it and wake run(), which takes one item at a time and encodes it with
 * the lock released. A length of zero or more closes the queue to further input, but what was
 * already queued is still worked off. Then finish() evens out the audio tracks unless something
 * failed, the movie writer is destroyed, waiters are woken and m_finished is called last. After
 * construction only the run() thread touches m_writer and m_audioWritten, so they need no lock.
 */
#include "platform/capture/PartWriter.h"

#include "platform/capture/AudioCapture.h"
#include "platform/capture/CaptureError.h"
#include "platform/media/MovieWriter.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace capture {

namespace {

constexpr size_t kSilenceFrames = AudioCapture::kRate / 10;

// Multiplies before dividing to keep the fraction: at a rate of 48000, position 100 gives 2083
// microseconds, not 0.
std::chrono::microseconds sampleTime(int64_t position)
{
    return std::chrono::microseconds(position * 1'000'000 / AudioCapture::kRate);
}

} // namespace

std::shared_ptr<PartWriter> PartWriter::open(const std::filesystem::path& path,
    const media::MovieSettings& settings, int queueDepth, Finished finished, Failed failed)
{
    // The file and encoders are opened here, before the thread exists, so a CaptureError reaches
    // the caller with nothing left running.
    std::shared_ptr<PartWriter> writer(
        new PartWriter(path, settings, queueDepth, std::move(finished), std::move(failed)));
    std::thread([writer] { writer->run(); }).detach();
    return writer;
}

PartWriter::PartWriter(const std::filesystem::path& path, const media::MovieSettings& settings,
    int queueDepth, Finished finished, Failed failed)
    : m_queueDepth(std::max(1, queueDepth))
    , m_finished(std::move(finished))
    , m_failed(std::move(failed))
{
    try {
        m_writer = std::make_unique<media::MovieWriter>(path, settings);
    } catch (const std::exception& error) {
        throw CaptureError(QString::fromUtf8(error.what()));
    }
    m_audioWritten.assign(settings.audio.size(), 0);
}

PartWriter::~PartWriter() = default;

bool PartWriter::pushVideo(FramePtr frame, int64_t slot)
{
    {
        const std::lock_guard lock(m_mutex);
        // Only video counts against the depth; audio is queued however far behind the encoder is.
        if (m_length >= 0 || m_queuedFrames >= m_queueDepth)
            return false;
        m_queue.push_back({std::move(frame), slot, -1, {}});
        ++m_queuedFrames;
    }
    m_wake.notify_one();
    return true;
}

void PartWriter::pushAudio(int track, std::span<const float> samples, int64_t position)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_length >= 0)
            return;
        m_queue.push_back({nullptr, position, track, {samples.begin(), samples.end()}});
    }
    m_wake.notify_one();
}

void PartWriter::end(int64_t length)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_length >= 0)
            return;
        m_length = length;
    }
    m_wake.notify_one();
}

int64_t PartWriter::framesWritten() const
{
    const std::lock_guard lock(m_mutex);
    return m_framesWritten;
}

void PartWriter::run()
{
    QString error;
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return !m_queue.empty() || m_length >= 0; });
        // The wait ends with an empty queue only after end(), so everything pushed before it has
        // been taken by now.
        if (m_queue.empty())
            break;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        // The place is freed before encoding: with a depth of 4, four frames can wait while a
        // fifth is being written.
        if (item.frame)
            --m_queuedFrames;
        lock.unlock();
        if (!error.isEmpty())
            continue; // the writer has failed; what is queued is let go
        try {
            if (item.frame) {
                const Frame& f = *item.frame;
                m_writer->writeVideo(
                    {f.data, f.stride, QSize(f.width, f.height), media::PixelLayout::bgr0}, item.at);
                const std::lock_guard written(m_mutex);
                ++m_framesWritten;
            } else {
                writeAudio(item.track, item.samples, item.at);
            }
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
            m_failed(error);
        }
    }
    // Read without the lock, as only this thread changes the count. A part with audio but no video
    // frame ends here as an error too.
    if (error.isEmpty() && m_framesWritten == 0)
        error = QStringLiteral("Nothing was recorded.");
    if (error.isEmpty()) {
        try {
            finish();
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
    }
    // Must come before m_done is set, since waitUntilDone() promises a closed file.
    m_writer.reset(); // a failed writer leaves what it wrote; one that wrote nothing removes its file
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_doneChanged.notify_all();
    m_finished(error);
}

bool PartWriter::waitUntilDone(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_doneChanged.wait_for(lock, timeout, [&] { return m_done; });
}

void PartWriter::writeAudio(int track, std::span<const float> samples, int64_t position)
{
    int64_t& written = m_audioWritten[size_t(track)];
    const std::vector<float> silence(kSilenceFrames * AudioCapture::kChannels, 0.0f);
    // Fills the gap in blocks: with blocks of 4800, going from 1000 to 7000 writes 4800 and then
    // 1200 frames of silence. Counts are in frames, so spans are scaled by the channel count.
    while (written < position) {
        const int64_t gap = std::min<int64_t>(position - written, kSilenceFrames);
        m_writer->writeAudio(
            track, std::span(silence).first(size_t(gap) * AudioCapture::kChannels), sampleTime(written));
        written += gap;
    }
    // Never negative after the loop. With 1000 written, 480 frames arriving at position 900
    // overlap by 100: the first 100 are skipped, 380 are written at 1000, and the track stands at
    // 1380.
    const int64_t overlap = written - position; // samples this track already has
    const int64_t frames = int64_t(samples.size()) / AudioCapture::kChannels;
    // Empty input also returns here, which makes a call without samples pure padding.
    if (overlap >= frames)
        return;
    m_writer->writeAudio(
        track, samples.subspan(size_t(overlap) * AudioCapture::kChannels), sampleTime(written));
    written += frames - overlap;
}

// Turns the length from frame slots into samples: 90 slots at 30 frames a second and a rate of
// 48000 give 144000. m_length needs no lock here, because it is set once and run() has already
// seen it under the lock.
void PartWriter::finish()
{
    // Every track lasts as long as the video, even where a source fell silent.
    const int64_t end = m_length * AudioCapture::kRate / m_writer->settings().fps;
    for (size_t track = 0; track < m_audioWritten.size(); ++track)
        writeAudio(int(track), {}, end);
    m_writer->finish();
}

} // namespace capture
