// The self-test's start, run as the real program on Qt's offscreen platform, where the screen
// cannot be recorded: what it refuses, and how a run without screen capture ends.
#include "SelfTestProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace std::chrono_literals;

const QString kRefusal = QStringLiteral("SELFTEST refused: set APP_STORE to a folder in /tmp");

} // namespace

TEST(SelfTest, RefusesATestFolderOutsideTheTemporaryFolder)
{
    QTemporaryDir config;
    QTemporaryDir inTemp;
    // The tests run in the build tree, which is not in the temporary folder.
    const QString outside = QDir::current().absoluteFilePath(QStringLiteral("selftest-outside"));
    ASSERT_FALSE(outside.startsWith(QDir::tempPath()));
    ASSERT_TRUE(QDir().mkpath(outside));
    // A link in the temporary folder that leads out of it.
    const QString link = inTemp.filePath(QStringLiteral("link"));
    std::filesystem::create_directory_symlink(outside.toStdString(), link.toStdString());

    const struct {
        const char* name;
        std::optional<QString> store;
    } cases[] = {
        {"unset", std::nullopt},
        {"empty", QString()},
        {"outside", outside + QStringLiteral("/store")},
        {"relative, outside", QStringLiteral("selftest-outside/store")},
        {"the temporary folder itself", QDir::tempPath()},
        {"dot-dot out of it", inTemp.path() + QStringLiteral("/../..")},
        {"through a link out of it", link + QStringLiteral("/store")},
    };
    for (const auto& c : cases) {
        const SelfTestRun run = runSelfTest(c.store, config.path(), QDir::currentPath(), 60s);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.errors.toStdString();
        EXPECT_EQ(run.lines, QStringList {kRefusal}) << c.name << "\n" << run.lines.join('\n').toStdString();
    }
    QDir(outside).removeRecursively();
}

TEST(SelfTest, WithoutScreenCaptureOnlyTheTimerAndThePermissionAreChecked)
{
    QTemporaryDir config;
    QTemporaryDir work;
    // A relative test folder inside the temporary folder is accepted.
    const SelfTestRun run = runSelfTest(QStringLiteral("store"), config.path(), work.path(), 60s);
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QStringList expected {
        QStringLiteral("PASS permission check runs every 1.5 s while one is missing, else 20 s"),
        QStringLiteral("PASS permission timer has 10% tolerance"),
        QStringLiteral("FAIL Screen Recording is allowed for the app that started the self-test"),
        QStringLiteral("SELFTEST FAIL 1 of 3 checks"),
    };
    EXPECT_EQ(run.lines, expected) << run.lines.join('\n').toStdString();
    EXPECT_TRUE(QDir(work.filePath(QStringLiteral("store"))).exists());
}
