#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <QString>
#include <span>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace capture {

// One PulseAudio recording, read on a thread of its own (the stream's main loop) from the moment it
// is made. Samples are stamped by their count: sample k was taken at anchorNs + k / kRate seconds on
// the monotonic clock, the anchor being fixed by the first block and the stream's latency. Where the
// server dropped data or the sound card's clock has drifted far from ours, silence is put in or
// samples left out, so that the stamps stay true.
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
    // server refuses. `deliver` and `failed` run on the capture's thread; `failed` runs once, when the
    // server stops or a device named here goes away.
    AudioCapture(const QString& device, const char* streamName, Deliver deliver, Failed failed);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Whether samples have come: a server may take a while to deliver the first ones.
    bool started() const { return m_started; }
    // The longest delay seen between taking a sample and reading it.
    int64_t latencyNs() const { return m_latencyNs; }
    // Ends the recording and its thread at once, even while the source delivers nothing.
    void stop();

private:
    struct LoopFree {
        void operator()(pa_threaded_mainloop* loop) const;
    };
    struct ContextFree {
        void operator()(pa_context* context) const;
    };
    struct StreamFree {
        void operator()(pa_stream* stream) const;
    };

    void open(const QString& device, const char* streamName);
    // On the loop's thread.
    void stateChanged();
    void read();
    // Delivers the whole blocks read, once the server's timing tells when they were taken.
    void deliverPending();
    void deliverBlock(std::span<const float> samples, int64_t nowNs, int64_t delayNs);
    void fail();

    std::unique_ptr<pa_threaded_mainloop, LoopFree> m_loop;
    std::unique_ptr<pa_context, ContextFree> m_context;
    std::unique_ptr<pa_stream, StreamFree> m_stream;
    Deliver m_deliver;
    Failed m_failed;
    std::atomic<bool> m_stopping {false};
    std::atomic<bool> m_started {false};
    std::atomic<int64_t> m_latencyNs {0};
    bool m_reporting = false; // under the loop's lock: a failure from now on is reported, once
    // Used on the loop's thread only.
    std::vector<float> m_pending; // read but not yet a whole block
    std::vector<float> m_silence;
    int64_t m_count = 0;
    int64_t m_anchorNs = 0;
    bool m_anchored = false;
};

} // namespace capture
