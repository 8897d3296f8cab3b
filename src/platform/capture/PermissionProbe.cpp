#include "platform/capture/PermissionProbe.h"

#include "platform/capture/AudioServerWatch.h"
#include "platform/capture/CameraSource.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Reply.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <QGuiApplication>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace capture {

namespace {

bool waylandLogin()
{
    // Under XWayland the root shows only X clients, or black.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QStringLiteral("wayland"), Qt::CaseInsensitive)
        == 0;
}

// The poll asks every second or two, for the life of the process: each kind keeps what it needs to
// answer cheaply (one connection, what the directory held) and starts over when that goes stale.

struct ScreenCheck {
    std::mutex mutex;
    QByteArray display; // $DISPLAY the connection was opened on
    std::unique_ptr<x11::Connection> connection;
};

struct MicrophoneCheck {
    std::mutex mutex;
    AudioServerWatch watch;
};

// What the probe saw of one video node; the same again means the same answer.
struct VideoNode {
    std::string name;
    dev_t device;
    ino_t inode;
    mode_t mode;
    uid_t owner;
    gid_t group;
    long changedSeconds; // covers ACL changes, which touch nothing else here
    long changedNanoseconds;

    bool operator==(const VideoNode& other) const = default;
};

struct CameraCheck {
    std::mutex mutex;
    std::filesystem::path devices;
    std::vector<VideoNode> nodes;
    CameraAccess answer = CameraAccess::absent;
    bool known = false;
};

std::vector<VideoNode> videoNodes(const std::filesystem::path& devices)
{
    std::vector<VideoNode> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devices, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0)
            continue;
        struct stat status { };
        if (::stat(entry.path().c_str(), &status) != 0)
            status = {};
        nodes.push_back({std::move(name), status.st_rdev, status.st_ino, status.st_mode, status.st_uid,
            status.st_gid, status.st_ctim.tv_sec, status.st_ctim.tv_nsec});
    }
    std::sort(
        nodes.begin(), nodes.end(), [](const VideoNode& a, const VideoNode& b) { return a.name < b.name; });
    return nodes;
}

CameraAccess openVideoNodes(const std::filesystem::path& devices, const std::vector<VideoNode>& nodes)
{
    bool refused = false;
    for (const VideoNode& node : nodes) {
        const int fd = ::open((devices / node.name).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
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

} // namespace

bool screenCaptureAllowed()
{
    if (qGuiApp && QGuiApplication::platformName() != QStringLiteral("xcb"))
        return false;
    if (waylandLogin())
        return false;
    static ScreenCheck check;
    const std::lock_guard lock(check.mutex);
    const QByteArray display = qgetenv("DISPLAY");
    if (!check.connection || check.connection->broken() || check.display != display) {
        check.connection = x11::Connection::open();
        check.display = display;
    }
    if (!check.connection)
        return false;
    xcb_connection_t* x = check.connection->get();
    auto pixel = x11::get(x, xcb_get_image_reply,
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, check.connection->root(), 0, 0, 1, 1, ~0u));
    return pixel != nullptr;
}

MicrophoneAccess microphoneAccess()
{
    static MicrophoneCheck check;
    const std::lock_guard lock(check.mutex);
    const auto server = check.watch.current();
    if (!server)
        return MicrophoneAccess::noServer;
    return server->microphones().empty() ? MicrophoneAccess::noInput : MicrophoneAccess::granted;
}

bool microphoneAllowed()
{
    return microphoneAccess() == MicrophoneAccess::granted;
}

bool cameraAllowed()
{
    return cameraInput() == CameraInput::testPicture || cameraAccess() == CameraAccess::granted;
}

CameraAccess cameraAccess(const std::filesystem::path& devices)
{
    // Opening a device can wake it (and its power-hungry sensor); looking at the nodes cannot.
    static CameraCheck check;
    const std::lock_guard lock(check.mutex);
    auto nodes = videoNodes(devices);
    if (!check.known || check.devices != devices || check.nodes != nodes) {
        check.answer = openVideoNodes(devices, nodes);
        check.devices = devices;
        check.nodes = std::move(nodes);
        check.known = true;
    }
    return check.answer;
}

} // namespace capture
