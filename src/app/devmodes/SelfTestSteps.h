#pragma once

#include "app/recording/Recording.h"
#include "app/recording/RecordKind.h"
#include "app/recording/Selection.h"
#include "kit/PixelSize.h"
#include "platform/media/MovieInfo.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QString>

class OverlayPanel;

// What every group of the self-test uses: the one way to record a check, the bounded waits, and
// the recorder and movie helpers. Main thread only.
namespace SelfTest {

using namespace std::chrono_literals;

// Counts the check and prints "PASS label", "FAIL label" or "FAIL label: detail".
void check(const QString& label, bool result, const QString& detail = {});
// Prints a line that is not a check.
void note(const QString& line);

// A sleep on the monotonic clock.
QCoro::Task<> pause(std::chrono::milliseconds duration);

// Tests the condition, then again every 0.1 s, until it holds or the limit has passed.
// GCC 12 destroys the temporaries of an awaited call twice, so a condition holds nothing that
// owns memory: plain values, pointers and references only.
template <typename Condition> QCoro::Task<> waitUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        co_await pause(std::chrono::milliseconds(100));
}

// The task's result, or none when it has not ended within the limit (it then runs on by itself).
template <typename T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto result = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
        *into = co_await std::move(running);
    }(std::move(task), result);
    const std::optional<T>* const ended = result.get();
    co_await waitUntil([ended] { return ended->has_value(); }, limit);
    co_return *result;
}

// Starts a recording through the recorder; false when it did not start within a minute.
QCoro::Task<bool> start(RecordKind kind, std::optional<Selection> selection);
// How many recordings the recorder has saved in this run so far.
quint64 saves();
// Stops the recorder and waits up to 10 s for it to be idle; the recording it saved after `since`
// (a saves() count taken before the start), or none.
QCoro::Task<std::optional<Recording>> stopAndWait(quint64 since);

struct Movie {
    std::optional<PixelSize> videoSize; // the first video track's coded size
    double duration = 0;
    bool playable = false;
    std::optional<media::TrackInfo> video; // the first video track: codec, set-up, frame count
};
// Reads a saved movie off the main thread; a file that cannot be read gives an empty Movie.
QCoro::Task<Movie> measure(const std::filesystem::path& path);

bool visible(const OverlayPanel* panel);

} // namespace SelfTest
