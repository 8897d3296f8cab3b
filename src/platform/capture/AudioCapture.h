#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <QString>
#include <span>
#include <thread>

struct pa_simple;

namespace capture {

// One PulseAudio recording, read on a thread of its own from the moment it is made. Samples are
// stamped by their count: sample k was taken at anchorNs + k / kRate seconds on the monotonic clock,
// the anchor being fixed by the first read and the stream's latency. Where the server dropped data
// or the sound card's clock has drifted far from ours, silence is put in or samples left out, so that
// the stamps stay true.
class AudioCapture {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    struct Block {
        int64_t firstSample; // the count of the block's first sample
        int64_t anchorNs;
        std::span<const float> samples; // interleaved stereo
    };
    using Deliver = std::function<void(const Block&)>;
    using Failed = std::function<void()>;

    // Records from `device` (a source name; empty: the default source). Throws CaptureError when the
    // server refuses. `deliver` and `failed` run on the capture's thread.
    AudioCapture(const QString& device, const char* streamName, Deliver deliver, Failed failed);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Whether samples have come: a server may take a while to deliver the first ones.
    bool started() const { return m_started; }
    // The longest delay seen between taking a sample and reading it.
    int64_t latencyNs() const { return m_latencyNs; }
    // Ends the recording and joins its thread.
    void stop();

private:
    struct SimpleFree {
        void operator()(pa_simple* s) const;
    };

    void run();

    std::unique_ptr<pa_simple, SimpleFree> m_stream;
    Deliver m_deliver;
    Failed m_failed;
    std::atomic<bool> m_stopping {false};
    std::atomic<bool> m_started {false};
    std::atomic<int64_t> m_latencyNs {0};
    std::thread m_thread;
};

} // namespace capture
