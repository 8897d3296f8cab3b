/*
 * Chooses the developer mode to start, at most one and at most once per process, and fits the
 * application's normal start and its exit status around that choice. The mode table and the
 * settings action are process-wide, shared by both namespaces. The table has to be filled before
 * run(), because an empty entry is looked at just then and not again.
 */
#include "app/shell/Launch.h"

#include "app/recording/Hotkeys.h"
#include "app/recording/Permissions.h"
#include "app/settings/Snapshot.h"
#include "app/settings/Store.h"
#include "app/shell/App.h"
#include "app/shell/Updates.h"
#include "app/shell/Welcome.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

bool gDone = false;

Launch::OpenSettingsAction& keptAction()
{
    // Allocated on first use and not deleted, so references handed out stay valid while other
    // statics are destroyed at exit.
    static auto* const action = new Launch::OpenSettingsAction;
    return *action;
}

bool selfTestMode()
{
    return Launch::selfTestRequested(QCoreApplication::arguments());
}

} // namespace

namespace Launch {

DeveloperModes& developerModes()
{
    static auto* const modes = new DeveloperModes;
    return *modes;
}

bool selfTestRequested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--selftest"));
}

bool done()
{
    return gDone;
}

const OpenSettingsAction& openSettings()
{
    return keptAction();
}

void run(OpenSettingsAction openSettings)
{
    if (gDone)
        return;
    // Set before a mode starts, so a call to run() from inside that mode returns at once.
    gDone = true;
    keptAction() = std::move(openSettings);
    const DeveloperModes& modes = developerModes();
    if (selfTestMode()) {
        if (modes.runSelfTest)
            modes.runSelfTest();
        else
            App::terminate(); // a build without the self-test ends at once, and not as a success
        return;
    }
    if (Snapshot::dir() && modes.runSnapshot)
        modes.runSnapshot(keptAction());
}

} // namespace Launch

namespace AppDelegate {

void applicationDidFinishLaunching()
{
    if (Snapshot::dir())
        return;
    Permissions::shared().refresh();
    if (selfTestMode())
        return;
    HotkeyCenter::shared().load();
    Updates::shared().start();
    if (!Store::defaults().value(QLatin1String(Welcome::kShownKey), false).toBool())
        Welcome::show();
}

int applicationWillTerminate(int status)
{
    const Launch::DeveloperModes& modes = Launch::developerModes();
    if (!selfTestMode())
        return status;
    return modes.selfTestExitCode ? modes.selfTestExitCode() : 1;
}

} // namespace AppDelegate
