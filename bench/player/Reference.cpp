/*
 * Plays beeps through a PulseAudio stream while a helper thread turns an X window white and back
 * as they are heard. The sound sets the pace: for each flash the main thread reads the stream's
 * latency, derives the moment from it, starts the helper, then writes the beep and the silence
 * after it.
 */
#include "Reference.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <pulse/simple.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
// 160 samples, 1/300 s: a beep takes 60 chunks and the gap after it 152, together the 212 of one
// period.
constexpr int kChunk = kRate / 300; // a whole number of them in a period and in a beep
constexpr double kPi = 3.14159265358979323846;

void fill(xcb_connection_t* c, xcb_window_t window, uint32_t pixel)
{
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, window, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // done by the server
}

} // namespace

int runReference(int x, int y, int width, int height)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // In the order of the mask bits. Override-redirect keeps the window manager from moving or
    // framing the window, so it stays on the given rectangle.
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, screen->root_depth, window, screen->root, int16_t(x), int16_t(y), uint16_t(width),
        uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    fill(c, window, screen->black_pixel);

    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    // 20 ms is 960 stereo float frames: 7680 bytes, or six chunks. The fields set to -1 are left
    // to the server.
    buffer.tlength = uint32_t(pa_usec_to_bytes(20'000, &spec)); // a short queue: a steady latency
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* sound = pa_simple_new(
        nullptr, "bench_player", PA_STREAM_PLAYBACK, nullptr, "reference", &spec, nullptr, &buffer, &error);
    if (!sound) {
        xcb_disconnect(c);
        return 1;
    }
    std::vector<float> chunk(size_t(kChunk) * 2);
    const auto write = [&](bool beep, long& sample) {
        for (int i = 0; i < kChunk; ++i, ++sample) {
            const float v = beep ? float(0.5 * std::sin(2 * kPi * 1000 * double(sample) / kRate)) : 0.0f;
            chunk[size_t(i) * 2] = chunk[size_t(i) * 2 + 1] = v;
        }
        // Blocks while the queue is full, which paces the loops below to real time.
        pa_simple_write(sound, chunk.data(), chunk.size() * sizeof(float), nullptr);
    };
    const int gapChunks = int(std::lround((kReferencePeriod - kReferenceLength) * kRate / kChunk));
    const int beepChunks = int(std::lround(kReferenceLength * kRate / kChunk));
    long sample = 0;
    for (int i = 0; i < gapChunks; ++i) // the stream runs and its latency settles
        write(false, sample);
    for (int flash = 0; flash < kReferenceFlashes; ++flash) {
        // The next sample written is heard after everything queued before it.
        const pa_usec_t latency = pa_simple_get_latency(sound, &error);
        const auto heard = Clock::now() + std::chrono::microseconds(latency);
        // A thread of its own, since the writes below block. With 25 ms of latency it paints white
        // 25 ms after the reading and black at 225 ms.
        std::thread show([&] {
            std::this_thread::sleep_until(heard);
            fill(c, window, screen->white_pixel);
            std::this_thread::sleep_until(heard + std::chrono::duration<double>(kReferenceLength));
            fill(c, window, screen->black_pixel);
        });
        for (int i = 0; i < beepChunks; ++i)
            write(true, sample);
        for (int i = 0; i < gapChunks; ++i)
            write(false, sample);
        // The thread refers to this pass's locals, so it must end before they do.
        show.join();
    }
    // Plays out what is still queued, which freeing the stream would discard.
    pa_simple_drain(sound, &error);
    pa_simple_free(sound);
    xcb_disconnect(c);
    return 0;
}
