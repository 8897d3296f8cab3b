/*
 * Exercises the tray program at two levels: a QuillcastApp built in this process, whose icon,
 * launch state and popup menu are inspected directly, and the built binary run as a child process
 * and told to quit. In both, progress depends on a running event loop.
 */
#include "ShellTestSupport.h"

#include "app/recording/ScreenRecorder.h"
#include "app/shell/Launch.h"
#include "app/shell/MenuView.h"
#include "app/shell/QuillcastApp.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

TEST(Tray, TheIconShowsAndTheModesStartFromTheEventLoop)
{
    // The test session runs a tray host.
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    QuillcastApp app(ScreenRecorder::shared());
    app.show();
    EXPECT_TRUE(app.tray()->isVisible());
    EXPECT_EQ(app.fallbackWindow(), nullptr);
    // Launch is still pending when show() returns; it completes only while qWaitFor spins the
    // event loop.
    EXPECT_FALSE(Launch::done());
    EXPECT_TRUE(QTest::qWaitFor([] { return Launch::done(); }));

    app.popUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.menuWindow()->isVisible(); }));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(app.menuWindow()->frameGeometry()))
        << app.menuWindow()->x() << "," << app.menuWindow()->y();
    EXPECT_EQ(app.menuView()->width(), MenuView::kWidth);
    // No events run between these two lines, so choosing a row must hide the menu before choose()
    // returns.
    app.menuView()->choose(MenuModel::RowId::openRecording);
    EXPECT_FALSE(app.menuWindow()->isVisible());
}

TEST(Tray, TheProgramStartsAndEndsCleanlyWhenTheSessionEnds)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUILLCAST_BINARY), {});
    ASSERT_TRUE(program.waitForStarted());
    serveEventsFor(2000);
    ASSERT_EQ(program.state(), QProcess::Running);
    // On Unix this sends SIGTERM, whose default action would kill the process and report
    // CrashExit; NormalExit with code 0 therefore needs an orderly quit.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
