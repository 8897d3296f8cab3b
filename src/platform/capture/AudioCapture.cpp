#include "platform/capture/AudioCapture.h"

#include "platform/capture/CaptureError.h"
#include "platform/capture/MonotonicClock.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <vector>

namespace capture {

namespace {

constexpr int kBlockFrames = AudioCapture::kRate / 100; // 10 ms: small blocks keep the latency low
// The latency the server reports settles over the first second or so, by up to half a second with a
// null sink; only a larger gap is taken for lost samples or the sound card's clock drifting from ours.
constexpr int64_t kDriftLimitNs = 1'000'000'000;

int64_t framesToNs(int64_t frames)
{
    return frames * 1'000'000'000 / AudioCapture::kRate;
}

} // namespace

void AudioCapture::SimpleFree::operator()(pa_simple* s) const
{
    pa_simple_free(s);
}

AudioCapture::AudioCapture(const QString& device, const char* streamName, Deliver deliver, Failed failed)
    : m_deliver(std::move(deliver))
    , m_failed(std::move(failed))
{
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kRate, kChannels};
    pa_buffer_attr attributes {};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(kBlockFrames * kChannels * sizeof(float));
    const QByteArray name = device.toUtf8();
    int error = 0;
    // The name goes to the server as a source name and nowhere else.
    m_stream.reset(pa_simple_new(nullptr, "Quillcast", PA_STREAM_RECORD,
        device.isEmpty() ? nullptr : name.constData(), streamName, &spec, nullptr, &attributes, &error));
    if (!m_stream)
        throw CaptureError(
            QStringLiteral("The sound can’t be recorded: %1.").arg(QString::fromUtf8(pa_strerror(error))));
    m_thread = std::thread([this] { run(); });
}

AudioCapture::~AudioCapture()
{
    stop();
}

void AudioCapture::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

void AudioCapture::run()
{
    std::vector<float> block(size_t(kBlockFrames) * kChannels);
    std::vector<float> silence;
    int64_t count = 0;
    int64_t anchorNs = 0;
    bool anchored = false;
    while (!m_stopping) {
        int error = 0;
        if (pa_simple_read(m_stream.get(), block.data(), block.size() * sizeof(float), &error) < 0) {
            m_failed();
            return;
        }
        const int64_t latencyNs = int64_t(pa_simple_get_latency(m_stream.get(), &error)) * 1000;
        const int64_t takenNs = monotonicNs() - latencyNs; // when the block's last sample was taken
        std::span<const float> samples(block);
        m_latencyNs = std::max<int64_t>(m_latencyNs, latencyNs);
        if (!anchored) {
            // The first samples arrive late: they are stamped where they were taken, not read.
            anchorNs = takenNs - framesToNs(kBlockFrames);
            anchored = true;
            m_started = true;
        } else {
            const int64_t driftNs = takenNs - (anchorNs + framesToNs(count + kBlockFrames));
            if (driftNs > kDriftLimitNs) {
                silence.assign(size_t(driftNs * kRate / 1'000'000'000) * kChannels, 0.0f);
                m_deliver({count, anchorNs, silence});
                count += int64_t(silence.size()) / kChannels;
            } else if (driftNs < -kDriftLimitNs) {
                const int64_t drop = std::min<int64_t>(kBlockFrames, -driftNs * kRate / 1'000'000'000);
                samples = samples.subspan(size_t(drop) * kChannels);
            }
        }
        if (!samples.empty())
            m_deliver({count, anchorNs, samples});
        count += int64_t(samples.size()) / kChannels;
    }
}

} // namespace capture
