#pragma once

#include "platform/capture/Frame.h"
#include "platform/capture/FrameSource.h"

#include <memory>

namespace capture {

// The first V4L2 capture device, read through libavdevice: MJPEG at 1280 x 720 and 30 frames a
// second when it offers that, else its own default.
class DeviceCamera : public FrameSource {
public:
    // Null when there is no such device or it does not open.
    static std::unique_ptr<DeviceCamera> open();
    ~DeviceCamera() override;

    // Reads until the next picture is decoded.
    std::optional<QString> update(int64_t nowNs) override;
    FramePtr grab(int64_t nowNs) override;
    bool excludesWindows() const override { return false; }

private:
    struct Input;

    explicit DeviceCamera(std::unique_ptr<Input> input);

    std::unique_ptr<Input> m_input;
    std::unique_ptr<FramePool> m_pool;
    bool m_decoded = false;
};

} // namespace capture
