#pragma once

#include "platform/capture/Frame.h"
#include "platform/capture/FrameSource.h"

#include <chrono>

namespace capture {

// The generated TestPicture as a camera: update() paces it at its frame rate.
class TestCamera : public FrameSource {
public:
    TestCamera();

    std::optional<QString> update(int64_t nowNs) override;
    FramePtr grab(int64_t nowNs) override;
    bool excludesWindows() const override { return false; }

private:
    FramePool m_pool;
    std::chrono::steady_clock::time_point m_next;
};

} // namespace capture
