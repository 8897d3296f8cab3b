#include "platform/capture/PermissionProbe.h"
#include "platform/capture/AudioDevices.h"

#include <fstream>
#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace capture;

namespace {

// Sets an environment variable for the life of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(PermissionProbe, TheTestSessionAllowsTheScreenAndTheMicrophone)
{
    EXPECT_TRUE(screenCaptureAllowed());
    EXPECT_TRUE(microphoneAllowed());
}

TEST(PermissionProbe, AWaylandLoginOrAMissingServerAllowsNoScreen)
{
    {
        const ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_FALSE(screenCaptureAllowed());
    }
    {
        const ScopedEnv session("XDG_SESSION_TYPE", "wayland");
        EXPECT_FALSE(screenCaptureAllowed());
    }
    const ScopedEnv display("DISPLAY", ":31999");
    EXPECT_FALSE(screenCaptureAllowed());
}

TEST(PermissionProbe, NoSoundServerAllowsNoMicrophone)
{
    const ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/quillcast");
    EXPECT_FALSE(queryAudioServer());
    EXPECT_FALSE(microphoneAllowed());
}

TEST(PermissionProbe, AFolderWithoutVideoDevicesHasNoCamera)
{
    QTemporaryDir devices;
    EXPECT_EQ(cameraAccess(devices.path().toStdString()), CameraAccess::absent);
    std::ofstream(devices.filePath("video0").toStdString()) << "not a device";
    EXPECT_EQ(cameraAccess(devices.path().toStdString()), CameraAccess::absent)
        << "it does not answer as a camera";
}

TEST(AudioDevices, TellsMicrophonesFromMonitorsAndTakesOnlyAPresentMicrophone)
{
    const auto server = queryAudioServer();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->defaultSource, QStringLiteral("quillcast_sine"));
    EXPECT_EQ(server->defaultSink, QStringLiteral("quillcast_null"));
    const auto inputs = server->microphones();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs.front().name, QStringLiteral("quillcast_sine"));
    EXPECT_TRUE(std::any_of(server->sources.begin(), server->sources.end(), [](const AudioDevice& d) {
        return d.monitor && d.name == QStringLiteral("quillcast_null.monitor");
    }));

    EXPECT_EQ(server->microphone(QStringLiteral("quillcast_sine")), QStringLiteral("quillcast_sine"));
    for (const char* id : {"", "quillcast_null.monitor", "@DEFAULT_SOURCE@", "gone-mic", "file:/etc/passwd"})
        EXPECT_EQ(server->microphone(QString::fromUtf8(id)), std::nullopt) << id;
}
