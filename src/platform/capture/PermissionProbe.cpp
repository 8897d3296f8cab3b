#include "platform/capture/PermissionProbe.h"

#include "platform/capture/AudioDevices.h"
#include "platform/capture/CameraSource.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Reply.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <QGuiApplication>
#include <sys/ioctl.h>
#include <unistd.h>

namespace capture {

namespace {

bool waylandLogin()
{
    // Under XWayland the root shows only X clients, or black.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QStringLiteral("wayland"), Qt::CaseInsensitive)
        == 0;
}

} // namespace

bool screenCaptureAllowed()
{
    if (qGuiApp && QGuiApplication::platformName() != QStringLiteral("xcb"))
        return false;
    if (waylandLogin())
        return false;
    auto x = x11::Connection::open();
    if (!x)
        return false;
    auto pixel = x11::get(x->get(), xcb_get_image_reply,
        xcb_get_image(x->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x->root(), 0, 0, 1, 1, ~0u));
    return pixel != nullptr;
}

bool microphoneAllowed()
{
    const auto server = queryAudioServer();
    return server && !server->microphones().empty();
}

bool cameraAllowed()
{
    return cameraInput() == CameraInput::testPicture || cameraAccess() == CameraAccess::granted;
}

CameraAccess cameraAccess(const std::filesystem::path& devices)
{
    std::error_code error;
    bool refused = false;
    for (const auto& entry : std::filesystem::directory_iterator(devices, error)) {
        if (entry.path().filename().string().rfind("video", 0) != 0)
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            refused = refused || errno == EACCES || errno == EPERM;
            continue;
        }
        v4l2_capability caps {};
        const bool queried = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
        ::close(fd);
        // A camera also has metadata nodes; only the node that delivers pictures counts.
        const uint32_t nodeCaps
            = caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps : caps.capabilities;
        if (queried && (nodeCaps & V4L2_CAP_VIDEO_CAPTURE))
            return CameraAccess::granted;
    }
    return refused ? CameraAccess::denied : CameraAccess::absent;
}

} // namespace capture
