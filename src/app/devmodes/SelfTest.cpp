/*
 * Runs the self-test as one coroutine on the event loop and turns its checks into PASS and FAIL
 * lines, a summary and an exit status. run() tests the environment, arms a watchdog and starts
 * runGroups(), which awaits the groups one after another and ends in finish(). The groups report
 * through check() and note(), and share the counters and gFinished, plain variables without a
 * lock. Once gFinished is set, nothing more is counted or printed, so the summary or the refusal
 * stays the last line.
 */
#include "app/devmodes/SelfTest.h"

#include "app/devmodes/SelfTestGroups.h"
#include "app/devmodes/SelfTestSteps.h"
#include "app/panels/OverlayPanel.h"
#include "app/recording/ScreenRecorder.h"
#include "app/settings/Snapshot.h"
#include "app/settings/Store.h"
#include "app/shell/App.h"
#include "app/shell/Launch.h"
#include "platform/capture/PermissionProbe.h"
#include "platform/media/MovieInfo.h"

#include <array>
#include <cstdio>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <QDir>
#include <QFuture>
#include <QtConcurrent>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// A run that has not ended by then is stuck; it ends with a failed check and the summary.
constexpr std::chrono::seconds kWatchdog {240};
constexpr std::chrono::seconds kStartLimit {60};
constexpr std::chrono::seconds kMeasureLimit {30};
constexpr std::chrono::seconds kIdleLimit {10};

// The groups that need screen capture, in run order. The editor's group opens the movie that pause
// and resume joined.
constexpr std::array kGroups {
    &SelfTest::screen,
    &SelfTest::area,
    &SelfTest::window,
    &SelfTest::pauseAndResume,
    &SelfTest::editor,
    &SelfTest::endToEnd,
    &SelfTest::cameraBubble,
};

qint64 gCount = 0;
qint64 gFailures = 0;
int gExitCode = 1;
bool gStarted = false;
bool gFinished = false;
// Emissions of lastChanged since run() connected to it. stopAndWait() compares it with an earlier
// value to tell whether a stop brought a new recording.
quint64 gSaves = 0;

void print(const QString& line)
{
    if (gFinished)
        return;
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

void finish()
{
    if (gFinished)
        return;
    print(gFailures == 0 ? QStringLiteral("SELFTEST PASS %1 checks").arg(gCount)
                         : QStringLiteral("SELFTEST FAIL %1 of %2 checks").arg(gFailures).arg(gCount));
    // Set only after the summary, since print() drops every line once the flag is up.
    gFinished = true;
    gExitCode = gFailures == 0 ? 0 : 1;
    App::terminate();
}

// The run writes movies into the test folder and replaces its own fixed exports there, so the
// folder must lie inside the temporary folder, symbolic links and ".." resolved.
bool testFolderIsTemporary()
{
    const QByteArray value = qgetenv("APP_STORE");
    if (value.isEmpty())
        return false;
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so a folder
    // that is not there yet can pass; run() creates it after this test.
    const std::filesystem::path folder
        = std::filesystem::weakly_canonical(std::filesystem::absolute(value.toStdString()), error);
    if (error)
        return false;
    const std::filesystem::path temporary
        = std::filesystem::weakly_canonical(QDir::tempPath().toStdString(), error);
    if (error)
        return false;
    // With /tmp as the temporary folder, /tmp/run gives "run" and is accepted, /var/run gives
    // "../var/run" and is refused, and /tmp itself gives "." and is refused. An empty result means
    // that no relative path exists.
    const std::filesystem::path inside = folder.lexically_relative(temporary);
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

void refuse(const QString& line)
{
    print(line);
    gFinished = true;
    gExitCode = 1;
    App::terminate();
}

QCoro::Task<> runGroups()
{
    // The task starts inside run()'s call, so this first suspension is also where control goes
    // back to run().
    co_await SelfTest::pause(500ms);
    RecordingOptions options;
    options.countdown = false;
    ScreenRecorder::shared().setOptions(options);

    SelfTest::permissions();
    // Every group needs screen capture, so without the permission one failed check stands for them
    // all and the run goes straight to the summary.
    if (!capture::screenCaptureAllowed()) {
        SelfTest::check(
            QStringLiteral("Screen Recording is allowed for the app that started the self-test"), false);
    } else {
        for (const auto group : kGroups) {
            // A save still running from the group before would otherwise land in this one.
            co_await SelfTest::waitUntil(
                [] { return ScreenRecorder::shared().phase() == ScreenRecorder::Phase::idle; }, kIdleLimit);
            co_await group();
        }
    }
    finish();
}

} // namespace

namespace SelfTest {

void install()
{
    Launch::DeveloperModes& modes = Launch::developerModes();
    modes.runSelfTest = &run;
    modes.selfTestExitCode = &exitCode;
}

void run()
{
    if (gStarted)
        return;
    gStarted = true;
    // A pipe gets every line at once, even from a run that is killed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!testFolderIsTemporary()) {
        refuse(QStringLiteral("SELFTEST refused: set APP_STORE to a folder in /tmp"));
        return;
    }
    // Snapshot mode puts the program's own panels into every recording.
    if (Snapshot::dir()) {
        refuse(QStringLiteral("SELFTEST refused: unset APP_SNAPSHOT, snapshot mode records the panels"));
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(*Store::testFolder(), ignored);
    // Connected before the first group starts, so that no save of the run is missed.
    QObject::connect(&ScreenRecorder::shared(), &ScreenRecorder::lastChanged, [] { ++gSaves; });
    // Fires from the event loop while the coroutine is suspended. The extra failed check makes the
    // summary read FAIL even when all checks before it passed.
    QTimer::singleShot(kWatchdog, [] {
        if (gFinished)
            return;
        check(QStringLiteral("self-test finished in time"), false);
        finish();
    });
    // Not awaited: the coroutine goes on from the event loop after run() has returned, and
    // dropping the returned task does not stop it.
    runGroups();
}

int exitCode()
{
    return gExitCode;
}

void check(const QString& label, bool result, const QString& detail)
{
    if (gFinished)
        return;
    ++gCount;
    if (!result)
        ++gFailures;
    if (result)
        print(QStringLiteral("PASS ") + label);
    else if (detail.isEmpty())
        print(QStringLiteral("FAIL ") + label);
    else
        print(QStringLiteral("FAIL ") + label + QStringLiteral(": ") + detail);
}

void note(const QString& line)
{
    print(line);
}

QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    QTimer timer;
    // Qt's default coarse timer may be off by five percent; the precise one aims at the
    // millisecond.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

QCoro::Task<bool> start(RecordKind kind, std::optional<Selection> selection)
{
    // within() gives no value when the limit passes, so a start that fails and one that never ends
    // both come out as false.
    const std::optional<bool> started
        = co_await within(ScreenRecorder::shared().start(kind, selection), kStartLimit);
    co_return started.value_or(false);
}

quint64 saves()
{
    return gSaves;
}

// Being idle again is not enough, because last() may still hold an earlier recording. With `since`
// 3 and gSaves still 3 the result is none; with gSaves at 4 it is the new recording.
QCoro::Task<std::optional<Recording>> stopAndWait(quint64 since)
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    recorder.stop();
    co_await waitUntil([&recorder] { return recorder.phase() == ScreenRecorder::Phase::idle; }, kIdleLimit);
    if (recorder.phase() != ScreenRecorder::Phase::idle || gSaves == since)
        co_return std::nullopt;
    co_return recorder.last();
}

QCoro::Task<Movie> measure(const std::filesystem::path& path)
{
    // The path is captured by value because a read that overran the limit may still use it on its
    // worker thread after measure() has returned.
    const auto read = [path]() -> Movie {
        try {
            const media::MovieInfo info = media::probe(path);
            Movie movie;
            // An empty size leaves videoSize unset, so callers can tell "not measured" from a real
            // size.
            if (const QSize size = info.videoSize(); !size.isEmpty())
                movie.videoSize = PixelSize {size.width(), size.height()};
            movie.duration = info.duration;
            movie.playable = info.playable;
            if (const media::TrackInfo* video = info.track(media::MediaType::video))
                movie.video = *video;
            return movie;
        } catch (const std::exception&) {
            return {};
        }
    };
    // The future is passed as a parameter, which the coroutine keeps in its own frame. A captured
    // one would belong to the temporary lambda and be gone after the first suspension.
    QCoro::Task<Movie> reading = [](QFuture<Movie> future) -> QCoro::Task<Movie> {
        co_return co_await future;
    }(QtConcurrent::run(read));
    const std::optional<Movie> movie = co_await within(std::move(reading), kMeasureLimit);
    co_return movie.value_or(Movie {});
}

bool visible(const OverlayPanel* panel)
{
    return panel && panel->isVisible();
}

} // namespace SelfTest
