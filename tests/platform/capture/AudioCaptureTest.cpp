/*
 * Checks that stopping an audio capture does not wait for sound that never comes. The capture is
 * first brought to a running state, then its source is suspended through pactl, and stop is timed
 * while the suspension is still in force. It needs a PulseAudio-compatible server with a default
 * source.
 */
#include "platform/capture/AudioCapture.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace capture;

namespace {

// Suspends the default source (the sine source) while it exists: it then delivers nothing.
class SuspendedSource {
public:
    SuspendedSource() { m_suspended = std::system("pactl suspend-source @DEFAULT_SOURCE@ 1") == 0; }
    ~SuspendedSource() { std::system("pactl suspend-source @DEFAULT_SOURCE@ 0"); }
    SuspendedSource(const SuspendedSource&) = delete;
    SuspendedSource& operator=(const SuspendedSource&) = delete;

    bool suspended() const { return m_suspended; }

private:
    bool m_suspended = false;
};

} // namespace

TEST(AudioCaptureTest, StopReturnsAtOnceWhileTheSourceDeliversNothing)
{
    // Declared before the capture, whose callback refers to it, so it outlives the capture. It is
    // atomic because it changes while this thread sleeps.
    std::atomic<int64_t> frames {0};
    AudioCapture capture(
        {}, "Test", [&](const AudioCapture::Block& block) { frames = block.firstSample; }, [] {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!capture.started() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(capture.started());

    // Suspending before the capture has started would test a different case. Being declared later,
    // this object is destroyed first, so the source resumes before the capture goes away.
    const SuspendedSource source;
    ASSERT_TRUE(source.suspended());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the source has gone quiet
    // The first sample number of the last block serves as a progress mark: if it is the same 200
    // ms later, no newer block has arrived.
    const int64_t quiet = frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(frames, quiet) << "a suspended source delivers nothing";

    const auto before = std::chrono::steady_clock::now();
    capture.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}
