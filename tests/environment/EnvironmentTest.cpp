// The test session must offer a real X server with a tray and a PulseAudio daemon whose
// null sink can be read back through the FFmpeg libraries. A missing package or daemon
// fails here, before any feature test depends on it.
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <pulse/error.h>
#include <pulse/simple.h>
}

namespace {

constexpr int kRate = 48000;

// Amplitude of one frequency in a block of samples (Goertzel), in the samples' own scale.
double amplitudeAt(const std::vector<float>& samples, double frequency)
{
    const double w = 2.0 * std::numbers::pi * frequency / kRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

// Plays a sine into the default sink until stopped. A small target length keeps the
// null sink on short blocks, so its monitor delivers promptly.
class TonePlayer {
public:
    explicit TonePlayer(double frequency)
        : m_thread([this, frequency] { play(frequency); })
    {
    }
    ~TonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }
    bool failed() const { return m_failed; }

private:
    void play(double frequency)
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kRate, 1};
        pa_buffer_attr attr {};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        int error = 0;
        std::unique_ptr<pa_simple, decltype(&pa_simple_free)> stream(
            pa_simple_new(nullptr, "quillcast-environment-test", PA_STREAM_PLAYBACK, nullptr, "tone", &spec,
                nullptr, &attr, &error),
            &pa_simple_free);
        if (!stream) {
            m_failed = true;
            return;
        }
        std::vector<float> block(480);
        long long n = 0;
        while (!m_stop) {
            for (float& x : block)
                x = static_cast<float>(
                    0.5 * std::sin(2.0 * std::numbers::pi * frequency * double(n++) / kRate));
            if (pa_simple_write(stream.get(), block.data(), block.size() * sizeof(float), &error) < 0) {
                m_failed = true;
                return;
            }
        }
    }

    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_failed {false};
    std::thread m_thread;
};

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

} // namespace

TEST(Environment, WindowShowsOnTheXServer)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    window.resize(240, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const auto cookie = xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window.winId()));
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, cookie, nullptr), &std::free);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
}

TEST(Environment, SystemTrayIsAvailable)
{
    // The tray host may still be claiming its selection when the first test starts.
    EXPECT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
}

TEST(Environment, ToneInNullSinkReadsBackFromItsMonitor)
{
    constexpr double kTone = 1000;
    TonePlayer player(kTone);

    avdevice_register_all();
    const AVInputFormat* pulse = av_find_input_format("pulse");
    ASSERT_NE(pulse, nullptr) << "FFmpeg was built without PulseAudio input";
    AVDictionary* options = nullptr;
    av_dict_set(&options, "sample_rate", "48000", 0);
    av_dict_set(&options, "channels", "1", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, "@DEFAULT_MONITOR@", pulse, &options);
    av_dict_free(&options);
    ASSERT_EQ(opened, 0) << "cannot open the default sink's monitor";
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    ASSERT_EQ(input->nb_streams, 1u);
    ASSERT_EQ(input->streams[0]->codecpar->codec_id, AV_CODEC_ID_PCM_S16LE);

    // A new monitor stream's first samples can come more than a second late, and the sink may
    // play silence before the tone reaches it or between blocks of a starved player: the tone
    // must read back whole in some quarter second of the first six.
    const size_t window = kRate / 4, limit = 6 * kRate;
    std::vector<float> samples;
    size_t read = 0;
    double best = 0;
    bool heard = false;
    AVPacket* packet = av_packet_alloc();
    while (!heard && read < limit && !player.failed() && av_read_frame(input.get(), packet) >= 0) {
        const auto* pcm = reinterpret_cast<const int16_t*>(packet->data);
        for (int i = 0; i < packet->size / 2; ++i)
            samples.push_back(pcm[i] / 32768.0f);
        read += static_cast<size_t>(packet->size / 2);
        av_packet_unref(packet);
        while (!heard && samples.size() >= window) {
            const std::vector<float> block(samples.begin(), samples.begin() + window);
            samples.erase(samples.begin(), samples.begin() + window / 2);
            const double tone = amplitudeAt(block, kTone);
            best = std::abs(tone - 0.5) < std::abs(best - 0.5) ? tone : best;
            heard = std::abs(tone - 0.5) <= 0.1 && amplitudeAt(block, 440) < 0.02;
        }
    }
    av_packet_free(&packet);
    ASSERT_FALSE(player.failed()) << "cannot play into the default sink";
    EXPECT_TRUE(heard) << "the tone never read back at its level; closest amplitude " << best;
}
