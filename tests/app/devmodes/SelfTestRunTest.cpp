// The whole self-test of the real program, in the test session's desktop: every check must pass,
// and a second run in the same folder must pass too.
#include "SelfTestProcess.h"

#include <gtest/gtest.h>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// The checks of a full run without a camera. Grows as groups are added.
constexpr int kExpectedChecks = 37;

} // namespace

TEST(SelfTest, PassesTwiceInARowInTheSameFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString store = folder.filePath(QStringLiteral("store"));
    const QString config = folder.filePath(QStringLiteral("config"));
    const QString summary = QStringLiteral("SELFTEST PASS %1 checks").arg(kExpectedChecks);
    for (int pass = 1; pass <= 2; ++pass) {
        // Away from the card's corner, whose hover would hold the card.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCursor::setPos(screen.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == screen.center(); }));

        const SelfTestRun run = runSelfTest(store, config, folder.path(), 280s);
        const std::string shown = "run " + std::to_string(pass) + ":\n" + run.lines.join('\n').toStdString()
            + "\n--- standard error:\n" + run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 0) << shown;
        ASSERT_FALSE(run.lines.isEmpty()) << shown;
        EXPECT_EQ(run.lines.last(), summary) << shown;
        EXPECT_TRUE(
            run.lines.contains(QStringLiteral("SKIP camera bubble: no camera or no Camera permission")))
            << shown;
        EXPECT_FALSE(std::any_of(run.lines.begin(), run.lines.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("FAIL "));
        })) << shown;
        if (::testing::Test::HasFailure())
            return;
    }
}
