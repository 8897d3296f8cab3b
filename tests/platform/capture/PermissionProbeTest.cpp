#include "platform/capture/PermissionProbe.h"
#include "platform/capture/AudioDevices.h"
#include "support/ScopedEnv.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace capture;

namespace {

// A PulseAudio server of its own, on a socket in `folder`, with an output and no input.
std::unique_ptr<QProcess> startSoundServer(const QTemporaryDir& folder)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // the session's server holds its name
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder.filePath(QStringLiteral("run")));
    auto server = std::make_unique<QProcess>();
    server->setProcessEnvironment(environment);
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->start(QStringLiteral("pulseaudio"),
        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
            "--log-target=stderr", "--log-level=error",
            "--load=module-native-protocol-unix socket=" + folder.filePath(QStringLiteral("native")),
            "--load=module-null-sink sink_name=probe_null"});
    return server;
}

bool pactl(const QTemporaryDir& folder, const QStringList& arguments)
{
    QProcess pactl;
    pactl.setStandardOutputFile(QProcess::nullDevice());
    pactl.setStandardErrorFile(QProcess::nullDevice());
    pactl.start(QStringLiteral("pactl"),
        QStringList {"-s", "unix:" + folder.filePath(QStringLiteral("native"))} + arguments);
    return pactl.waitForFinished() && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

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

TEST(PermissionProbe, AMicrophoneComingAndGoingAndTheServerRestartingAreNoticed)
{
    QTemporaryDir folder;
    const ScopedEnv address("PULSE_SERVER", "unix:" + folder.filePath(QStringLiteral("native")).toUtf8());
    auto server = startSoundServer(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pactl(folder, {"info"}); }, 10000)) << "the server starts";
    EXPECT_FALSE(microphoneAllowed()) << "the monitor of an output is no microphone";

    ASSERT_TRUE(pactl(folder, {"load-module", "module-sine-source", "source_name=probe_sine"}));
    EXPECT_TRUE(QTest::qWaitFor(microphoneAllowed, 5000)) << "an input that appears is seen";
    ASSERT_TRUE(pactl(folder, {"unload-module", "module-sine-source"}));
    EXPECT_TRUE(QTest::qWaitFor([] { return !microphoneAllowed(); }, 5000)) << "and one that goes";

    ASSERT_TRUE(pactl(folder, {"load-module", "module-sine-source", "source_name=probe_sine"}));
    ASSERT_TRUE(QTest::qWaitFor(microphoneAllowed, 5000));
    server->kill();
    ASSERT_TRUE(server->waitForFinished());
    EXPECT_FALSE(microphoneAllowed()) << "a server that died is seen at once";
    EXPECT_FALSE(microphoneAllowed());

    server = startSoundServer(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pactl(folder, {"info"}); }, 10000));
    ASSERT_TRUE(pactl(folder, {"load-module", "module-sine-source", "source_name=probe_sine"}));
    EXPECT_TRUE(QTest::qWaitFor(microphoneAllowed, 5000)) << "a server started again is found";
    server->kill();
    server->waitForFinished();
}

TEST(PermissionProbe, VideoNodesAppearingChangingAndGoingAreNoticed)
{
    // Who may open a node is what changes here; root may open anything, so a plain user looks.
    QTemporaryDir devices;
    ASSERT_EQ(::chmod(devices.path().toLocal8Bit().constData(), 0777), 0);
    const std::filesystem::path folder = devices.path().toStdString();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        const auto expect = [&](CameraAccess wanted) { failures += cameraAccess(folder) != wanted; };
        if (getuid() == 0 && setuid(65534) != 0)
            _exit(100);
        const std::filesystem::path node = folder / "video0";
        expect(CameraAccess::absent);
        std::ofstream(node) << "not a device";
        ::chmod(node.c_str(), 0);
        expect(CameraAccess::denied); // appeared
        expect(CameraAccess::denied);
        ::chmod(node.c_str(), 0600);
        expect(CameraAccess::absent); // may be opened now, and is no camera
        ::chmod(node.c_str(), 0);
        expect(CameraAccess::denied);
        std::filesystem::remove(node);
        expect(CameraAccess::absent); // gone
        std::ofstream(folder / "video1") << "";
        ::chmod((folder / "video1").c_str(), 0);
        expect(CameraAccess::denied); // another name
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "answers that missed a change (100: could not become a plain user)";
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
