/*
 * Drives a snapshot run from the environment: it checks the settings, runs the selected pages in
 * order and ends the process with a status taken from the failure count. The pages call back into
 * capture(), which photographs a window, checks the PNG and writes it, trying again after a pause.
 * run() only starts the work; the rest happens in a coroutine on the main event loop, which must
 * therefore be running for the run to progress and end.
 */
#include "app/devmodes/SnapshotRun.h"

#include "app/devmodes/SnapshotPages.h"
#include "app/panels/Screens.h"
#include "app/recording/ScreenRecorder.h"
#include "app/settings/Snapshot.h"
#include "app/settings/Store.h"
#include "platform/x11/WindowImage.h"

#include <chrono>
#include <cstdio>
#include <QBuffer>
#include <QCoreApplication>
#include <qcoro/qcorotimer.h>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QWidget>

using namespace std::chrono_literals;

namespace SnapshotRun {

namespace {

constexpr int kAttempts = 3;
constexpr auto kAttemptPause = 500ms;
constexpr auto kFirstWait = 1s;
const QString kSamplePrefix = QStringLiteral("Quillcast Recording");

// Ends the event loop with `status` once the current event has been handled.
void quitWith(int status)
{
    // QCoreApplication::exit() does nothing while no event loop is running. The zero timer delays
    // it until the loop runs, so this also works when called during start-up.
    QTimer::singleShot(0, qApp, [status] { QCoreApplication::exit(status); });
}

std::optional<QImage> photograph(QWidget* window, bool region)
{
    // The root image is cut to the window with its frame and shows what is on screen there; the
    // other way asks for the window's own image by its X11 id.
    if (region)
        return x11::rootImage(window->frameGeometry());
    return x11::windowImage(static_cast<std::uint32_t>(window->winId()));
}

// A picture counts only when its PNG decodes again; it replaces the older file in one rename.
bool write(const QImage& picture, const QString& path)
{
    // Encoded and checked in memory first, so a bad picture never gets as far as opening the file.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return false;
    if (QImage::fromData(png, "PNG").isNull())
        return false;
    // QSaveFile writes to a temporary file and renames it in commit(). Any earlier exit drops the
    // temporary file and keeps the old picture.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit();
}

// Takes its arguments by value, because the coroutine goes on after run() has returned and
// references to the caller's variables would dangle.
QCoro::Task<> runPages(
    QString folder, std::optional<std::set<QString>> pages, Launch::OpenSettingsAction openSettings)
{
    // No set selects every page, while an empty set selects none.
    const auto selected = [&pages](const char* key) { return !pages || pages->count(QLatin1String(key)); };
    x11::resetScreenSaver();
    QDir().mkpath(folder);
    ScreenRecorder::shared();
    SnapshotPages::Run run {folder, Screens::withMouse(), QString(), 0};
    co_await QCoro::sleepFor(kFirstWait);

    for (const char* appearance : {"light", "dark"}) {
        SnapshotPages::setAppearance(run, QLatin1String(appearance));
        if (selected("menu"))
            co_await SnapshotPages::menu(run);
        if (selected("control"))
            co_await SnapshotPages::control(run);
        if (selected("countdown"))
            co_await SnapshotPages::countdown(run);
        if (selected("picker"))
            co_await SnapshotPages::picker(run);
        if (selected("card"))
            co_await SnapshotPages::card(run);
    }
    if (selected("editor"))
        co_await SnapshotPages::editor(run);
    if (selected("welcome"))
        co_await SnapshotPages::welcome(run);
    // Settings comes last because its window stays open and could cover the editor, whose pictures
    // are taken from the screen.
    if (selected("settings"))
        co_await SnapshotPages::settings(run, openSettings);

    printLine(QStringLiteral("SNAPSHOT done ") + folder);
    quitWith(run.failures == 0 ? 0 : 1);
}

} // namespace

void install()
{
    Launch::developerModes().runSnapshot = &run;
}

void run(Launch::OpenSettingsAction openSettings)
{
    const std::optional<QString> folder = Snapshot::dir();
    if (!folder)
        return;
    if (!Store::isOverridden()) {
        printLine(QStringLiteral("SNAPSHOT refused: set APP_STORE to a folder in /tmp"));
        quitWith(1);
        return;
    }
    std::optional<QString> pagesValue;
    // Set but empty differs from unset: it gives an empty set, so the run photographs nothing,
    // prints its done line and ends with 0.
    if (qEnvironmentVariableIsSet("APP_SNAPSHOT_PAGES"))
        pagesValue = qEnvironmentVariable("APP_SNAPSHOT_PAGES");
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    runPages(*folder, pageList(pagesValue), std::move(openSettings));
}

std::optional<std::set<QString>> pageList(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    std::set<QString> pages;
    // "menu,,card,menu" gives card and menu, while " card" keeps its space and matches no page.
    for (const QString& piece : value->split(QLatin1Char(','), Qt::SkipEmptyParts))
        pages.insert(piece);
    return pages;
}

std::optional<QString> sampleMovie(const QString& folder)
{
    // Returned without a look at the disk; a wrong path shows only when the editor tries to load
    // it.
    const QString named = qEnvironmentVariable("APP_SNAPSHOT_MOVIE");
    if (!named.isEmpty())
        return named;
    std::optional<QString> greatest;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = entry.fileName();
        if (!name.startsWith(kSamplePrefix) || !name.endsWith(QLatin1String(".mp4"), Qt::CaseSensitive))
            continue;
        // Names compare character by character, not as numbers: one ending in "9.mp4" beats one
        // ending in "10.mp4" after the same beginning. A missing folder lists nothing and gives
        // none.
        if (!greatest || name > QFileInfo(*greatest).fileName())
            greatest = entry.filePath();
    }
    return greatest;
}

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is normally held back in blocks; the flush lets a reader follow the run
    // line by line.
    std::fflush(stdout);
}

bool capture(QWidget* window, const QString& path, bool region)
{
    // A failed photograph and a failed write both use up an attempt. Three failures hold the main
    // thread for 1.5 s in pauses alone.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (const std::optional<QImage> picture = photograph(window, region);
            picture && write(*picture, path)) {
            printLine(QStringLiteral("SNAPSHOT ") + path);
            return true;
        }
        // Nothing on screen may change between attempts, so the pause holds the main thread.
        QThread::msleep(static_cast<unsigned long>(kAttemptPause.count()));
    }
    printLine(QStringLiteral("SNAPSHOT failed ") + path);
    return false;
}

} // namespace SnapshotRun
