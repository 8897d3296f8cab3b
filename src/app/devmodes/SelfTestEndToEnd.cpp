/*
 * Runs the end-to-end stages in a fixed order and holds the first of them, which drives the
 * shortcut, the countdown and the area picker. The stages share one State and the program's shared
 * objects, so each finds what the earlier ones left. A stage that returns false ends the group,
 * while a failed check alone does not. Waits have limits, and the condition is tested again after
 * each wait, so a step that never happens becomes a failed check and not a hang.
 */
#include "app/devmodes/SelfTestEndToEnd.h"

#include "app/devmodes/SelfTestGroups.h"
#include "app/devmodes/SelfTestSteps.h"
#include "app/panels/OverlayPanel.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/RecordingCountdown.h"
#include "app/recording/ScreenRecorder.h"
#include "app/recording/SelectionOverlay.h"

#include <array>
#include <QGuiApplication>

namespace SelfTest {

namespace EndToEnd {

namespace {

// Record Screen's test shortcut: F12 with Control and Super. X servers keep Ctrl+Alt+F-keys for
// switching consoles, so Control, Option and Command together could never be claimed.
const Combo kShortcut {111, Mods::control | Mods::command};

// Returns a copy, so a value kept as a baseline stays the same when the recorder's last recording
// changes.
std::optional<std::filesystem::path> lastURL()
{
    const std::optional<Recording>& last = ScreenRecorder::shared().last();
    return last ? std::optional(last->url) : std::nullopt;
}

bool phaseIs(ScreenRecorder::Phase phase)
{
    return ScreenRecorder::shared().phase() == phase;
}

bool recordingOrPaused()
{
    return phaseIs(ScreenRecorder::Phase::recording) || phaseIs(ScreenRecorder::Phase::paused);
}

void setCountdown(bool on)
{
    ScreenRecorder::shared().updateOptions([on](RecordingOptions& options) { options.countdown = on; });
}

} // namespace

QCoro::Task<bool> shortcutCountdownPicker(State&)
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    HotkeyCenter& hotkeys = HotkeyCenter::shared();
    // fire() is called with this id in place of a real key press.
    const quint32 screenId = RecAction(RecAction::screen).hotkeyId();

    hotkeys.set(kShortcut, RecAction::screen);
    check(QStringLiteral("Record Screen shortcut registers"), hotkeys.inUse().count(RecAction::screen) == 0);
    // Taken before the first press, so that the check after the second press can tell a new movie
    // from an older one.
    const std::optional<std::filesystem::path> startURL = lastURL();
    hotkeys.fire(screenId);
    co_await waitUntil(recordingOrPaused, 5s);
    check(QStringLiteral("Record Screen shortcut starts a recording"), recordingOrPaused());
    co_await pause(1s);
    hotkeys.fire(screenId);
    co_await waitUntil([] { return phaseIs(ScreenRecorder::Phase::idle); }, 10s);
    check(QStringLiteral("pressing it again stops and saves"),
        lastURL() != startURL && phaseIs(ScreenRecorder::Phase::idle));
    // Gives the test shortcut up again, so that it does not stay claimed during the later stages.
    hotkeys.set(std::nullopt, RecAction::screen);

    recorder.stop();
    check(QStringLiteral("Stop does nothing when not recording"), phaseIs(ScreenRecorder::Phase::idle));
    const std::optional<std::filesystem::path> baseline = lastURL();

    setCountdown(true);
    // Not awaited yet: the start must stay pending while this stage watches the countdown and
    // stops it. Its result is collected after stop().
    QCoro::Task<bool> counted = recorder.start(RecordKind::screen, std::nullopt);
    const auto counting = [] {
        return phaseIs(ScreenRecorder::Phase::countdown) && visible(RecordingCountdown::shared().panel());
    };
    co_await waitUntil(counting, 2s); // within the countdown's three seconds
    check(QStringLiteral("countdown shows before recording"), counting());
    recorder.stop();
    const std::optional<bool> countedStarted = co_await within(std::move(counted), 5s);
    // The start has three outcomes: true when recording began, false when it was cancelled, and
    // none when it did not end within five seconds. Only false passes, since an empty optional is
    // not equal to false.
    check(QStringLiteral("Stop during the countdown cancels without a movie"),
        countedStarted == false && phaseIs(ScreenRecorder::Phase::idle) && lastURL() == baseline
            && !visible(RecordingCountdown::shared().panel()));

    setCountdown(false);
    QCoro::Task<bool> picked = recorder.start(RecordKind::area, std::nullopt);
    const auto picking = [] {
        // The picker counts as open only with one panel for each screen: on two displays, a single
        // panel is not enough.
        return phaseIs(ScreenRecorder::Phase::selecting)
            && SelectionOverlay::shared().panels().size()
            == static_cast<std::size_t>(QGuiApplication::screens().size());
    };
    co_await waitUntil(picking, 5s);
    check(QStringLiteral("Record Area opens the picker on every display"), picking());
    // Without an Escape action the check fails, and the picker is closed all the same so that the
    // start ends.
    const std::function<void()> escape = hotkeys.escapeAction();
    if (escape)
        escape();
    else
        SelectionOverlay::shared().finish(std::nullopt);
    // Awaited after the picker was closed by either way above; as with the countdown, only an
    // explicit false passes.
    const std::optional<bool> pickedStarted = co_await within(std::move(picked), 5s);
    check(QStringLiteral("Escape closes the picker"),
        escape && pickedStarted == false && phaseIs(ScreenRecorder::Phase::idle)
            && SelectionOverlay::shared().panels().empty());
    co_return true;
}

} // namespace EndToEnd

QCoro::Task<> endToEnd()
{
    using Stage = QCoro::Task<bool> (*)(EndToEnd::State&);
    // In order; each works on what the stages before it left.
    constexpr std::array<Stage, 7> kStages {
        &EndToEnd::shortcutCountdownPicker,
        &EndToEnd::cardButtons,
        &EndToEnd::cardEditor,
        &EndToEnd::cardPlacement,
        &EndToEnd::savedOptions,
        &EndToEnd::welcome,
        &EndToEnd::updateFeed,
    };
    // Lives in this coroutine's frame, so the reference each stage holds stays valid while the
    // stage is suspended.
    EndToEnd::State state;
    for (const Stage stage : kStages) {
        if (!co_await stage(state))
            co_return;
    }
}

} // namespace SelfTest
