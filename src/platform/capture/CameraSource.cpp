/*
 * Holds the process-wide input choice in an atomic, since feeds read it on their worker threads,
 * and opens the matching source when one is asked for.
 */
#include "platform/capture/CameraSource.h"

#include "platform/capture/DeviceCamera.h"
#include "platform/capture/TestCamera.h"

#include <atomic>

namespace capture {

namespace {

std::atomic<CameraInput> gInput = CameraInput::device;

} // namespace

void setCameraInput(CameraInput input)
{
    gInput = input;
}

CameraInput cameraInput()
{
    return gInput;
}

std::unique_ptr<FrameSource> openCameraSource()
{
    if (cameraInput() == CameraInput::testPicture)
        return std::make_unique<TestCamera>();
    return DeviceCamera::open();
}

} // namespace capture
