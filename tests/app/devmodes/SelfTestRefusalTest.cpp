// The self-test's start, run as the real program on Qt's offscreen platform, where the screen
// cannot be recorded: what it refuses, and how a run without screen capture ends.
#include "SelfTestProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace std::chrono_literals;

const QString kRefusal = QStringLiteral("SELFTEST refused: set APP_STORE to a folder in /tmp");

// A writable folder outside the temporary folder, wherever the build tree lies.
QString outsideTheTemporaryFolder()
{
    const QString temp = QDir(QDir::tempPath()).canonicalPath() + QLatin1Char('/');
    for (const QString& candidate : {QDir::currentPath(), QStringLiteral("/var/tmp"), QDir::homePath()}) {
        const QString folder = QDir(candidate).canonicalPath();
        if (!folder.isEmpty() && !(folder + QLatin1Char('/')).startsWith(temp)
            && QFileInfo(folder).isWritable())
            return folder;
    }
    return QString();
}

} // namespace

TEST(SelfTest, RefusesATestFolderOutsideTheTemporaryFolder)
{
    QTemporaryDir config;
    QTemporaryDir inTemp;
    const QString base = outsideTheTemporaryFolder();
    if (base.isEmpty())
        GTEST_SKIP() << "no writable folder outside the temporary folder";
    QTemporaryDir outsideFolder(base + QStringLiteral("/selftest-outside-XXXXXX"));
    ASSERT_TRUE(outsideFolder.isValid());
    const QString outside = outsideFolder.path();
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
        {"relative, outside", QDir(base).relativeFilePath(outside) + QStringLiteral("/store")},
        {"the temporary folder itself", QDir::tempPath()},
        {"dot-dot out of it", inTemp.path() + QStringLiteral("/../..")},
        {"through a link out of it", link + QStringLiteral("/store")},
    };
    for (const auto& c : cases) {
        const SelfTestRun run = runSelfTest(c.store, config.path(), base, 60s);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.errors.toStdString();
        EXPECT_EQ(run.lines, QStringList {kRefusal}) << c.name << "\n" << run.lines.join('\n').toStdString();
    }
    // The refused folder (named straight, relatively and through the link) is never made.
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/store")));
}

TEST(SelfTest, RefusesToRunInSnapshotMode)
{
    QTemporaryDir config;
    QTemporaryDir work;
    const QString store = work.filePath(QStringLiteral("store"));
    const QString shots = work.filePath(QStringLiteral("shots"));
    const SelfTestRun run = runSelfTest(store, config.path(), work.path(), 60s, shots);
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_EQ(run.lines,
        QStringList {
            QStringLiteral("SELFTEST refused: unset APP_SNAPSHOT, snapshot mode records the panels")})
        << run.lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(store));
    EXPECT_FALSE(QFileInfo::exists(shots));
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
