#pragma once

#include <functional>
#include <QStringList>

// The start of the developer modes, the first time the tray icon is shown (or would be, where
// there is no tray). Main thread only.
namespace Launch {

using OpenSettingsAction = std::function<void()>;

// The developer modes' entry points. The developer-mode unit fills them in before the event
// loop runs; a mode left empty is not part of this build and does not start.
struct DeveloperModes {
    std::function<void()> runSelfTest;
    std::function<void(OpenSettingsAction)> runSnapshot;
    // The self-test's status, with which the process ends in self-test mode.
    std::function<int()> selfTestExitCode;
};
DeveloperModes& developerModes();

// "--selftest" anywhere in the arguments, as an exact match.
bool selfTestRequested(const QStringList& arguments);

bool done();
// The action that opens the settings window; empty until the first run().
const OpenSettingsAction& openSettings();

// Only the first call acts: keeps the action, then starts the self-test when asked for, else the
// snapshot run when APP_SNAPSHOT is set.
void run(OpenSettingsAction openSettings);

} // namespace Launch

// The launch work and the termination hook of the application.
namespace AppDelegate {

// Permissions, then (unless in self-test mode) hot keys, updater and the welcome window; nothing
// at all in snapshot mode.
void applicationDidFinishLaunching();
// The status the process ends with: the self-test's in self-test mode (1 in a build without it),
// else `status`.
int applicationWillTerminate(int status);

} // namespace AppDelegate
