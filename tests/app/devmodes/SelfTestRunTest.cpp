// The whole self-test of the real program, in the test session's desktop: every check must pass,
// and a second run in the same folder must pass too.
#include "SelfTestProcess.h"

#include <gtest/gtest.h>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// The checks of a full run without a camera.
constexpr int kExpectedChecks = 54;

} // namespace

namespace {

void movePointerToCentre()
{
    // Away from the card's corner, whose hover would hold the card.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == screen.center(); }));
}

} // namespace

TEST(SelfTest, PassesTwiceInARowInTheSameFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString store = folder.filePath(QStringLiteral("store"));
    const QString config = folder.filePath(QStringLiteral("config"));
    const QString summary = QStringLiteral("SELFTEST PASS %1 checks").arg(kExpectedChecks);
    for (int pass = 1; pass <= 2; ++pass) {
        movePointerToCentre();
        const SelfTestRun run = runSelfTest(store, config, folder.path(), 280s);
        const std::string shown = "run " + std::to_string(pass) + ":\n" + run.lines.join('\n').toStdString()
            + "\n--- standard error:\n" + run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 0) << shown;
        ASSERT_FALSE(run.lines.isEmpty()) << shown;
        EXPECT_EQ(run.lines.last(), summary) << shown;
        EXPECT_TRUE(
            run.lines.contains(QStringLiteral("SKIP camera bubble: no camera or no Camera permission")))
            << shown;
        // Nothing but the run's own lines reaches standard output, and none is a failure.
        EXPECT_TRUE(std::all_of(run.lines.begin(), run.lines.end() - 1, [](const QString& line) {
            return line.startsWith(QLatin1String("PASS ")) || line.startsWith(QLatin1String("SKIP "));
        })) << shown;
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(SelfTest, ARunEndedFromOutsideIsNoSuccess)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    movePointerToCentre();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APP_STORE"), folder.filePath(QStringLiteral("store")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLCAST_BINARY), {QStringLiteral("--selftest")});
    ASSERT_TRUE(program.waitForStarted());
    QString output;
    // Ended while its first recording runs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += QString::fromUtf8(program.readAllStandardOutput());
            return output.contains(QLatin1String("PASS control shows while recording"));
        },
        60000))
        << output.toStdString() << program.readAllStandardError().toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    output += QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_FALSE(output.contains(QLatin1String("SELFTEST "))) << output.toStdString();
}
