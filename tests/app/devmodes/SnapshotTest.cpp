/*
 * Checks the snapshot code inside the test process: which pages and which movie are chosen, how a
 * window becomes a PNG, and what the welcome pose shows. The choice of movie depends on an
 * environment variable of this process, so its test sets and clears that variable around the
 * calls. The capture and welcome tests need a running display, and the welcome pose is a coroutine
 * that awaitTask drives to its end on the event loop.
 */
#include "../editor/AwaitTask.h"
#include "app/devmodes/SnapshotPages.h"
#include "app/devmodes/SnapshotRun.h"
#include "app/recording/Permissions.h"
#include "app/shell/Welcome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// An absent variable gives no list at all, while an empty one gives an empty set; the two
// optionals keep these cases apart.
struct PagesCase {
    std::optional<QString> value;
    std::optional<std::set<QString>> pages;
};

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(SnapshotRun, PageListKeepsPiecesExactlyAndDropsEmptyOnes)
{
    using Set = std::set<QString>;
    const std::vector<PagesCase> cases {
        {std::nullopt, std::nullopt},
        {QString(), Set {}},
        {QStringLiteral("card, menu"), Set {QStringLiteral("card"), QStringLiteral(" menu")}},
        {QStringLiteral("menu,,menu,none"), Set {QStringLiteral("menu"), QStringLiteral("none")}},
        {QStringLiteral("settings,menu"), Set {QStringLiteral("menu"), QStringLiteral("settings")}},
    };
    for (const PagesCase& c : cases)
        EXPECT_EQ(SnapshotRun::pageList(c.value), c.pages)
            << c.value.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST(SnapshotRun, SampleMovieIsTheGreatestRecordingNameOrTheNamedFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    // Only the two lower-case .mp4 files of 2026-01-02 qualify. The rest must be passed over: an
    // upper-case ending, another ending, another prefix, and a folder whose name is greater than
    // that of every recording.
    writeFile(dir + "/Quillcast Recording 2026-01-02 at 10.00.00 2.mp4");
    writeFile(dir + "/Quillcast Recording 2026-01-02 at 10.00.00.mp4");
    writeFile(dir + "/Quillcast Recording 2026-01-03 at 10.00.00.MP4");
    writeFile(dir + "/Quillcast Recording 2026-01-04 at 10.00.00.mov");
    writeFile(dir + "/Other 2027.mp4");
    ASSERT_TRUE(QDir(dir).mkpath("Quillcast Recording 2027-01-01 at 10.00.00.mp4"));

    // A value inherited from the shell would win over the search in the folder.
    unsetenv("APP_SNAPSHOT_MOVIE");
    // A space sorts before a full stop: the name without the " 2" is the greater.
    EXPECT_EQ(SnapshotRun::sampleMovie(dir), dir + "/Quillcast Recording 2026-01-02 at 10.00.00.mp4");
    EXPECT_EQ(SnapshotRun::sampleMovie(dir + "/missing"), std::nullopt);

    // An empty value counts as absent; a set one is taken as it is, without looking.
    setenv("APP_SNAPSHOT_MOVIE", "", 1);
    EXPECT_EQ(SnapshotRun::sampleMovie(dir), dir + "/Quillcast Recording 2026-01-02 at 10.00.00.mp4");
    setenv("APP_SNAPSHOT_MOVIE", "/nowhere/movie.mp4", 1);
    EXPECT_EQ(SnapshotRun::sampleMovie(dir), QStringLiteral("/nowhere/movie.mp4"));
    unsetenv("APP_SNAPSHOT_MOVIE");
}

TEST(SnapshotRun, CaptureWritesTheWindowsPixelsAsAPngOfItsSize)
{
    QTemporaryDir folder;
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(200, 30, 40));
    window.setPalette(palette);
    window.setGeometry(100, 120, 160, 90);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100); // the first paint reaches the server after the expose

    for (const bool region : {false, true}) {
        const QString path = folder.filePath(region ? "region.png" : "window.png");
        ASSERT_TRUE(SnapshotRun::capture(&window, path, region));
        const QImage picture(path);
        ASSERT_FALSE(picture.isNull());
        // The region form covers the window with its frame, the other only the window's own area,
        // here 160 by 90. In the region picture the origin is the frame's corner, so the middle is
        // moved by it.
        const QSize expected = region ? window.frameGeometry().size() : window.size();
        EXPECT_EQ(picture.size(), expected);
        // The middle of the window is its own colour in both forms.
        const QPoint middle
            = region ? window.geometry().center() - window.frameGeometry().topLeft() : window.rect().center();
        EXPECT_EQ(picture.pixelColor(middle), QColor(200, 30, 40)) << region;
    }
}

TEST(SnapshotRun, AFailedCaptureKeepsTheOlderPicture)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("menu-light.png");
    writeFile(path, "older picture");
    QWidget never; // never shown: the server has no pixels for it
    // Asking for the id creates the native window without showing it, so capture has a window to
    // ask about.
    never.winId();
    EXPECT_FALSE(SnapshotRun::capture(&never, path, false));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("older picture"));
    // The folder holds the old file and nothing more, so the failed attempt left no partial
    // picture.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList {"menu-light.png"});
}

// Snapshot mode skips the launch work, the permission refresh among it; the pose reads them.
TEST(SnapshotPages, TheWelcomePoseShowsTheScreenStepAsTheProgramWouldShowIt)
{
    QTemporaryDir folder;
    SnapshotPages::Run run {folder.path(), QGuiApplication::primaryScreen(), QString(), 0};
    awaitTask(SnapshotPages::welcome(run));
    ASSERT_TRUE(Permissions::shared().isGranted(Permissions::Kind::screen)) << "an X11 session";
    WelcomeView* window = Welcome::window();
    ASSERT_TRUE(window);
    // isVisibleTo asks whether the widget would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(window->allowed()->isVisibleTo(window));
    EXPECT_FALSE(window->allowButton()->isVisibleTo(window));
    EXPECT_EQ(run.failures, 0);
}
