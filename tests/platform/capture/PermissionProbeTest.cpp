/*
 * Checks the answers about screen, microphone and camera access, and the list of sound devices, by
 * changing what the probes look at: environment variables, a private sound server, and files in a
 * temporary folder. The first and last tests rely on the session's own X and sound servers, the
 * latter with a sine source and a null sink. The change tests ask repeatedly within one process,
 * so an answer kept from before a change would fail them.
 */
#include "platform/capture/PermissionProbe.h"
#include "platform/capture/AudioDevices.h"
#include "support/ScopedEnv.h"
#include "support/SoundServer.h"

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

TEST(PermissionProbe, TheTestSessionAllowsTheScreenAndTheMicrophone)
{
    EXPECT_TRUE(screenCaptureAllowed());
    EXPECT_TRUE(microphoneAllowed());
}

TEST(PermissionProbe, AWaylandLoginOrAMissingServerAllowsNoScreen)
{
    {
        // Each of the two variables is set in a block of its own, so a refusal can be put down to
        // that variable.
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
    // An ordinary file that opens but is no device must count as absent, not as denied.
    std::ofstream(devices.filePath("video0").toStdString()) << "not a device";
    EXPECT_EQ(cameraAccess(devices.path().toStdString()), CameraAccess::absent)
        << "it does not answer as a camera";
}

TEST(PermissionProbe, AMicrophoneComingAndGoingAndTheServerRestartingAreNoticed)
{
    SoundServer server;
    const ScopedEnv address("PULSE_SERVER", server.address());
    ASSERT_TRUE(server.start());
    EXPECT_FALSE(microphoneAllowed()) << "the monitor of an output is no microphone";

    ASSERT_TRUE(server.pactl({"load-module", "module-sine-source", "source_name=probe_sine"}));
    EXPECT_TRUE(QTest::qWaitFor(microphoneAllowed, 5000)) << "an input that appears is seen";
    ASSERT_TRUE(server.pactl({"unload-module", "module-sine-source"}));
    EXPECT_TRUE(QTest::qWaitFor([] { return !microphoneAllowed(); }, 5000)) << "and one that goes";

    ASSERT_TRUE(server.pactl({"load-module", "module-sine-source", "source_name=probe_sine"}));
    // The microphone must be seen again before the kill, or the refusals after it would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor(microphoneAllowed, 5000));
    server.kill();
    EXPECT_FALSE(microphoneAllowed()) << "a server that died is seen at once";
    EXPECT_FALSE(microphoneAllowed());

    ASSERT_TRUE(server.start());
    // Modules loaded through pactl die with the server, so the restarted one needs its source
    // again.
    ASSERT_TRUE(server.pactl({"load-module", "module-sine-source", "source_name=probe_sine"}));
    EXPECT_TRUE(QTest::qWaitFor(microphoneAllowed, 5000)) << "a server started again is found";
}

TEST(PermissionProbe, VideoNodesAppearingChangingAndGoingAreNoticed)
{
    // Who may open a node is what changes here; root may open anything, so a plain user looks.
    QTemporaryDir devices;
    // QTemporaryDir makes a folder for its owner alone; the child, once it is another user, must
    // still create and remove files in it.
    ASSERT_EQ(::chmod(devices.path().toLocal8Bit().constData(), 0777), 0);
    const std::filesystem::path folder = devices.path().toStdString();
    // Giving up root can't be undone within a process, so a child does it and the test runner
    // keeps its rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        // Adds 1 for each wrong answer. With seven checks the exit status stays at 7 or below and
        // can't be mistaken for the 100 of a failed setuid.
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
        std::error_code ignored; // the child ends only by _exit, never by a throw into the test
        std::filesystem::remove(node, ignored);
        expect(CameraAccess::absent); // gone
        std::ofstream(folder / "video1") << "";
        ::chmod((folder / "video1").c_str(), 0);
        expect(CameraAccess::denied); // another name
        // _exit skips destructors, so the child doesn't delete the temporary folder the parent
        // still owns, nor run the rest of the tests.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this comes first.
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
    // A monitor, a server alias, a missing name and a path must all give nothing, rather than fall
    // back to the default source.
    for (const char* id : {"", "quillcast_null.monitor", "@DEFAULT_SOURCE@", "gone-mic", "file:/etc/passwd"})
        EXPECT_EQ(server->microphone(QString::fromUtf8(id)), std::nullopt) << id;
}
