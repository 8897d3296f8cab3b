#include "app/devmodes/SelfTest.h"
#include "app/devmodes/SnapshotRun.h"
#include "app/recording/ScreenRecorder.h"
#include "app/shell/App.h"
#include "app/shell/EditorEntry.h"
#include "app/shell/Launch.h"
#include "app/shell/MenuBarLabel.h"
#include "app/shell/QuillcastApp.h"
#include "app/shell/Updates.h"
#include "platform/capture/Redirection.h"
#include "platform/desktop/TerminationSignals.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillcast"));
    QApplication::setApplicationVersion(Updates::currentVersion());
    QApplication::setOrganizationDomain(QStringLiteral("brookandlantern.de"));
    QApplication::setDesktopFileName(QStringLiteral("quillcast"));
    QApplication::setWindowIcon(MenuBarLabel::icon(false));
    // A tray program must not quit when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before any overlay panel shows: recordings repaint what lies under our panels from the
    // windows' own pixmaps, which must not hold a panel's pixels.
    capture::holdRedirection();

    // The first use of the recorder: it loads the saved recording options.
    QuillcastApp quillcast(ScreenRecorder::shared());
    // The app is a static library: the editor and the developer modes are linked only when
    // named here.
    EditorEntry::install();
    SelfTest::install();
    SnapshotRun::install();
    // Logging out ends the program as Quit does, so a running recording is saved.
    desktop::onTerminationSignal(&App::terminate);
    QTimer::singleShot(0, &app, &AppDelegate::applicationDidFinishLaunching);
    quillcast.show();
    const int status = app.exec();
    // Quitting while a recording runs saves it first, within a bounded wait.
    ScreenRecorder::shared().finishBeforeQuit();
    return AppDelegate::applicationWillTerminate(status);
}
