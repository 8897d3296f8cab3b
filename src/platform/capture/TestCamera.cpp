/*
 * Paints a two-colour picture in place of camera input. The caller's time is ignored: update()
 * sleeps until the next frame is due on the steady clock, and grab() then fills a pooled frame.
 */
#include "platform/capture/TestCamera.h"

#include "platform/capture/CameraSource.h"

#include <cstring>
#include <thread>

namespace capture {

namespace {

constexpr int kHeldFrames = 3;

} // namespace

TestCamera::TestCamera()
    : m_pool(TestPicture::kWidth, TestPicture::kHeight, kHeldFrames)
    , m_next(std::chrono::steady_clock::now())
{
}

std::optional<QString> TestCamera::update(int64_t)
{
    std::this_thread::sleep_until(m_next);
    // Counted from the previous due time, not from now, so a late call shortens the next sleep and
    // the average rate holds.
    m_next += std::chrono::microseconds(1'000'000 / TestPicture::kFps);
    return std::nullopt;
}

FramePtr TestCamera::grab(int64_t)
{
    FramePtr frame = m_pool.acquire();
    if (!frame)
        return nullptr;
    // B, G, R, X in memory is a little-endian 0xXXRRGGBB word: QRgb's own layout.
    const int half = frame->width / 2;
    for (int y = 0; y < frame->height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame->data + static_cast<std::ptrdiff_t>(y) * frame->stride);
        std::fill(row, row + half, TestPicture::kLeft);
        std::fill(row + half, row + frame->width, TestPicture::kRight);
    }
    return frame;
}

} // namespace capture
