#include "app/devmodes/SelfTest.h"
#include "app/devmodes/SnapshotRun.h"
#include "app/recording/ScreenRecorder.h"
#include "app/settings/Store.h"
#include "app/shell/App.h"
#include "app/shell/EditorEntry.h"
#include "app/shell/Launch.h"
#include "app/shell/MenuBarLabel.h"
#include "app/shell/QuillcastApp.h"
#include "app/shell/Updates.h"
#include "platform/desktop/ProcessEnd.h"
#include "platform/desktop/TerminationSignals.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>

int main(int argc, char* argv[])
{
    int code = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quillcast"));
        QApplication::setApplicationVersion(Updates::currentVersion());
        QApplication::setOrganizationDomain(QStringLiteral("brookandlantern.de"));
        QApplication::setDesktopFileName(QStringLiteral("quillcast"));
        QApplication::setWindowIcon(MenuBarLabel::icon(false));
        // A tray program must not quit when its last window closes.
        QApplication::setQuitOnLastWindowClosed(false);

        // The first use of the recorder: it loads the saved recording options.
        QuillcastApp quillcast(ScreenRecorder::shared());
        // The app is a static library: the editor and the developer modes are linked only when
        // named here.
        EditorEntry::install();
        SelfTest::install();
        SnapshotRun::install();
        // Logging out ends the program as Quit does, so a running recording is saved.
        desktop::onTerminationSignal(&App::terminate);
        // A display that goes away ends the program at once; the recording is saved all the same.
        ScreenRecorder::saveOnExit();
        QTimer::singleShot(0, &app, &AppDelegate::applicationDidFinishLaunching);
        quillcast.show();
        const int status = app.exec();
        // Quitting while a recording runs saves it first, within a bounded wait.
        ScreenRecorder::shared().finishBeforeQuit();
        code = AppDelegate::applicationWillTerminate(status);
    }
    // The application object has gone: its windows are closed, the clipboard is handed to the
    // desktop and the saves still running on its thread pool have finished. What exit would do
    // of ours is done here: the parts of a recording no save took are saved, the settings written.
    ScreenRecorder::shared().saveNow();
    Store::defaults().sync();
    Store::standard().sync();
    desktop::endProcess(code);
}
