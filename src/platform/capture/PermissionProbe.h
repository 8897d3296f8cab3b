#pragma once

#include <filesystem>

// What "granted" means on X11, where no consent prompt exists: the thing is possible right now.
// Cheap to ask every second or so: the connections are kept, and video devices are opened only when
// their nodes change. Safe on any thread.
namespace capture {

// An X11 session (Qt runs on xcb, the login is not a Wayland one) whose root window can be read.
bool screenCaptureAllowed();

enum class MicrophoneAccess {
    granted, // a PulseAudio server answers and has an input that is not the monitor of an output
    noInput, // the server answers without such an input
    noServer, // no server answers
};

MicrophoneAccess microphoneAccess();
bool microphoneAllowed();

enum class CameraAccess {
    granted, // a video capture device opens
    denied, // there is one, but it refuses us (not in the group "video")
    absent, // no video capture device
};

// Looks at the video4linux devices in `devices`.
CameraAccess cameraAccess(const std::filesystem::path& devices = "/dev");

// The camera input can be read: the test picture always, the device when it is granted.
bool cameraAllowed();

} // namespace capture
