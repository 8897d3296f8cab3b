#pragma once

#include "platform/capture/FrameSource.h"

#include <memory>
#include <QRgb>

namespace capture {

// Where camera feeds take their pictures: the first video capture device, or a generated test
// picture, which tests select so that the camera path runs on machines without a camera.
enum class CameraInput { device, testPicture };

// For the whole process; set it before the first feed starts, as a feed opens its source once.
void setCameraInput(CameraInput input);
CameraInput cameraInput();

// A source for the current input, or null when no camera opens. Its update() waits for the next
// picture and gives the reason when the camera stops delivering; grab() then hands it out.
std::unique_ptr<FrameSource> openCameraSource();

// The generated picture: its left half one colour, its right half another, 30 times a second.
struct TestPicture {
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr int kFps = 30;
    static constexpr QRgb kLeft = 0xffe0401c;
    static constexpr QRgb kRight = 0xff1c50e0;
};

} // namespace capture
