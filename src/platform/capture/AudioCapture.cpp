#include "platform/capture/AudioCapture.h"

#include "platform/capture/CaptureError.h"
#include "platform/capture/MonotonicClock.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace capture {

namespace {

constexpr int kBlockFrames = AudioCapture::kRate / 100; // 10 ms: small blocks keep the latency low
constexpr size_t kBlockSize = size_t(kBlockFrames) * AudioCapture::kChannels;
// The latency the server reports settles over the first second or so, by up to half a second with a
// null sink; only a larger gap is taken for lost samples or the sound card's clock drifting from ours.
constexpr int64_t kDriftLimitNs = 1'000'000'000;
// Samples wait for the server's timing, which can take a second or two to come, this long at most.
constexpr size_t kTimingWait = size_t(10 * AudioCapture::kRate) * AudioCapture::kChannels;

int64_t framesToNs(int64_t frames)
{
    return frames * 1'000'000'000 / AudioCapture::kRate;
}

CaptureError refused(int error)
{
    return CaptureError(
        QStringLiteral("The sound can’t be recorded: %1.").arg(QString::fromUtf8(pa_strerror(error))));
}

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* const m_loop;
};

} // namespace

void AudioCapture::LoopFree::operator()(pa_threaded_mainloop* loop) const
{
    pa_threaded_mainloop_free(loop);
}

void AudioCapture::ContextFree::operator()(pa_context* context) const
{
    pa_context_unref(context);
}

void AudioCapture::StreamFree::operator()(pa_stream* stream) const
{
    pa_stream_unref(stream);
}

AudioCapture::AudioCapture(const QString& device, const char* streamName, Deliver deliver, Failed failed)
    : m_deliver(std::move(deliver))
    , m_failed(std::move(failed))
{
    try {
        open(device, streamName);
    } catch (...) {
        stop();
        throw;
    }
}

AudioCapture::~AudioCapture()
{
    stop();
}

void AudioCapture::open(const QString& device, const char* streamName)
{
    m_loop.reset(pa_threaded_mainloop_new());
    if (!m_loop)
        throw refused(PA_ERR_INTERNAL);
    pa_threaded_mainloop* const loop = m_loop.get();
    m_context.reset(pa_context_new(pa_threaded_mainloop_get_api(loop), "Quillcast"));
    if (!m_context)
        throw refused(PA_ERR_INTERNAL);
    pa_context* const context = m_context.get();
    pa_context_set_state_callback(
        context, [](pa_context*, void* self) { static_cast<AudioCapture*>(self)->stateChanged(); }, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        throw refused(pa_context_errno(context));

    const LoopLock lock(loop);
    if (pa_threaded_mainloop_start(loop) < 0)
        throw refused(PA_ERR_INTERNAL);
    for (pa_context_state_t state; (state = pa_context_get_state(context)) != PA_CONTEXT_READY;) {
        if (!PA_CONTEXT_IS_GOOD(state))
            throw refused(pa_context_errno(context));
        pa_threaded_mainloop_wait(loop);
    }

    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kRate, kChannels};
    m_stream.reset(pa_stream_new(context, streamName, &spec, nullptr));
    if (!m_stream)
        throw refused(pa_context_errno(context));
    pa_stream* const stream = m_stream.get();
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* self) { static_cast<AudioCapture*>(self)->stateChanged(); }, this);
    pa_stream_set_read_callback(
        stream, [](pa_stream*, size_t, void* self) { static_cast<AudioCapture*>(self)->read(); }, this);
    pa_stream_set_latency_update_callback(
        stream, [](pa_stream*, void* self) { static_cast<AudioCapture*>(self)->deliverPending(); }, this);
    pa_buffer_attr attributes {};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(kBlockSize * sizeof(float));
    const QByteArray name = device.toUtf8();
    // A device chosen by name stays that device: when it goes away the recording fails rather than
    // move to another input, and is opened again once it is back. A default follows the server.
    const bool chosen = !device.isEmpty() && !device.startsWith(QLatin1Char('@'));
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY
        | PA_STREAM_AUTO_TIMING_UPDATE | (chosen ? PA_STREAM_DONT_MOVE : 0));
    // The name goes to the server as a source name and nowhere else.
    if (pa_stream_connect_record(stream, device.isEmpty() ? nullptr : name.constData(), &attributes, flags)
        < 0)
        throw refused(pa_context_errno(context));
    for (pa_stream_state_t state; (state = pa_stream_get_state(stream)) != PA_STREAM_READY;) {
        if (!PA_STREAM_IS_GOOD(state))
            throw refused(pa_context_errno(context));
        pa_threaded_mainloop_wait(loop);
    }
    m_reporting = true;
}

void AudioCapture::stop()
{
    m_stopping = true;
    if (!m_loop)
        return;
    {
        // Nothing is waited for: the server ends the stream when the connection goes.
        const LoopLock lock(m_loop.get());
        if (m_stream) {
            pa_stream_set_state_callback(m_stream.get(), nullptr, nullptr);
            pa_stream_set_read_callback(m_stream.get(), nullptr, nullptr);
            pa_stream_set_latency_update_callback(m_stream.get(), nullptr, nullptr);
        }
        if (m_context) {
            pa_context_set_state_callback(m_context.get(), nullptr, nullptr);
            pa_context_disconnect(m_context.get());
        }
    }
    pa_threaded_mainloop_stop(m_loop.get());
    m_stream.reset();
    m_context.reset();
    m_loop.reset();
}

void AudioCapture::stateChanged()
{
    pa_threaded_mainloop_signal(m_loop.get(), 0); // for open(), waiting for the connection and stream
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context.get()))
        || (m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream.get()))))
        fail();
}

void AudioCapture::fail()
{
    if (m_stopping || !m_reporting)
        return;
    m_reporting = false;
    m_failed();
}

void AudioCapture::read()
{
    pa_stream* const stream = m_stream.get();
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            fail();
            return;
        }
        if (bytes == 0)
            break;
        if (data) { // else a hole, where the server lost data: the drift check fills it
            const auto* samples = static_cast<const float*>(data);
            m_pending.insert(m_pending.end(), samples, samples + bytes / sizeof(float));
        }
        pa_stream_drop(stream);
    }
    deliverPending();
}

void AudioCapture::deliverPending()
{
    pa_usec_t latency = 0;
    int negative = 0;
    const bool timed = pa_stream_get_latency(m_stream.get(), &latency, &negative) >= 0;
    if (!timed && m_pending.size() < kTimingWait)
        return;
    // The delay of the last sample read; each block before it was taken that much earlier again.
    const int64_t latencyNs = timed && !negative ? int64_t(latency) * 1000 : 0;
    const int64_t nowNs = monotonicNs();
    size_t at = 0;
    for (; m_pending.size() - at >= kBlockSize; at += kBlockSize) {
        const int64_t later = int64_t(m_pending.size() - at - kBlockSize) / kChannels;
        deliverBlock(std::span(m_pending).subspan(at, kBlockSize), nowNs, latencyNs + framesToNs(later));
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(at));
}

void AudioCapture::deliverBlock(std::span<const float> samples, int64_t nowNs, int64_t delayNs)
{
    const int64_t takenNs = nowNs - delayNs; // when the block's last sample was taken
    m_latencyNs = std::max<int64_t>(m_latencyNs, delayNs);
    if (!m_anchored) {
        // The first samples arrive late: they are stamped where they were taken, not read.
        m_anchorNs = takenNs - framesToNs(kBlockFrames);
        m_anchored = true;
        m_started = true;
    } else {
        const int64_t driftNs = takenNs - (m_anchorNs + framesToNs(m_count + kBlockFrames));
        if (driftNs > kDriftLimitNs) {
            m_silence.assign(size_t(driftNs * kRate / 1'000'000'000) * kChannels, 0.0f);
            m_deliver({m_count, m_anchorNs, m_silence});
            m_count += int64_t(m_silence.size()) / kChannels;
        } else if (driftNs < -kDriftLimitNs) {
            const int64_t drop = std::min<int64_t>(kBlockFrames, -driftNs * kRate / 1'000'000'000);
            samples = samples.subspan(size_t(drop) * kChannels);
        }
    }
    if (!samples.empty())
        m_deliver({m_count, m_anchorNs, samples});
    m_count += int64_t(samples.size()) / kChannels;
}

} // namespace capture
