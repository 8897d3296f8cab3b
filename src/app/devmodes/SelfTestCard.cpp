/*
 * Checks the recording card, the saved options, the welcome window and the update address, each
 * through the objects the running program uses. cardButtons() puts the last recording into the
 * shared State and cardPlacement() reads it from there, so the first must have succeeded before
 * the second runs. Failed checks are only reported; the one result that ends the group here is a
 * missing recording. Stages that never suspend are coroutines all the same, so that they fit one
 * table of stages.
 */
#include "app/devmodes/SelfTestDetail.h"
#include "app/devmodes/SelfTestEndToEnd.h"
#include "app/devmodes/SelfTestSteps.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/ScreenRecorder.h"
#include "app/settings/Store.h"
#include "app/shell/AppProperties.h"
#include "app/shell/Updates.h"
#include "app/shell/Welcome.h"
#include "platform/desktop/Pasteboard.h"

#include <QPushButton>
#include <QSettings>
#include <QUrl>

namespace SelfTest::EndToEnd {

namespace {

// The user's clipboard stays as it was.
constexpr auto kPasteboardName = "de.brookandlantern.quillcast.selftest";
constexpr auto kFeedPath = "/api/v1/products/quillcast/appcast.xml";

} // namespace

QCoro::Task<bool> cardButtons(State& state)
{
    // The guard for the later stages too: they dereference state.recording without testing it.
    state.recording = ScreenRecorder::shared().last();
    if (!state.recording) {
        check(QStringLiteral("a recording exists for the card"), false);
        co_return false;
    }
    RecordingCard& card = RecordingCard::shared();
    card.show(*state.recording);

    desktop::Pasteboard& pasteboard = desktop::Pasteboard::withName(QLatin1String(kPasteboardName));
    card.copy(pasteboard);
    const QList<QUrl> pasted = pasteboard.files();
    // The empty test comes first because first() needs a list with at least one entry. The movie's
    // path is made a file URL, the form in which the pasteboard gives its files.
    check(QStringLiteral("card Copy puts the movie on the pasteboard"),
        !pasted.isEmpty()
            && pasted.first() == QUrl::fromLocalFile(QString::fromStdString(state.recording->url.string())));

    card.share();
    check(QStringLiteral("card Share opens the share sheet"), card.sharePicker() != nullptr);
    co_return true;
}

QCoro::Task<bool> cardPlacement(State& state)
{
    RecordingCard& card = RecordingCard::shared();
    // Shown anew, because the editor stage's Edit hides the card and its export puts another movie
    // on it.
    card.show(*state.recording);
    const Rect vis = Screens::visibleFrame(Screens::withMouse());
    const Rect f = card.panel() ? card.panel()->frame() : Rect();
    // The right margin must be under 32: with the visible frame ending at 1440, a card ending at
    // 1420 leaves 20 and passes, one ending at 1400 leaves 40 and fails.
    check(QStringLiteral("the card is fully on screen in the bottom-right corner"),
        f.width() > 200 && vis.contains(f) && vis.maxX() - f.maxX() < 32,
        SelfTestDetail::rect(f) + QStringLiteral(" in ") + SelfTestDetail::rect(vis));

    // Eight seconds and its fade; later only on a machine too busy to serve the timer in time.
    co_await waitUntil([&card] { return !visible(card.panel()); }, 12s);
    // Asked for again after the wait, as the panel may have gone meanwhile. An alpha of -1.0 in
    // the detail means there was no panel.
    const OverlayPanel* panel = card.panel();
    check(QStringLiteral("the card is gone after 8 s"), !visible(panel),
        QStringLiteral("alpha ") + SelfTestDetail::real(panel ? panel->alphaValue() : -1.0));
    card.close();
    co_return true;
}

QCoro::Task<bool> savedOptions(State&)
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    recorder.updateOptions([](RecordingOptions& options) { options.fps = 60; });
    // Reads back through the store and not from the recorder, so a change that stayed in memory
    // fails.
    check(QStringLiteral("Settings changes are saved"), Store::loadOptions().fps == 60);
    recorder.updateOptions([](RecordingOptions& options) { options.fps = 30; });
    co_return true;
}

QCoro::Task<bool> welcome(State&)
{
    Welcome::show();
    check(QStringLiteral("Welcome window shows"), Welcome::window() && Welcome::window()->isVisible());
    // What the user does: the button, not a write of the key, so a broken button fails (also when an
    // earlier run left the key set).
    if (Welcome::window()) {
        Store::defaults().remove(QLatin1String(Welcome::kShownKey));
        Welcome::window()->getStartedButton()->click();
    }
    // A window that is gone and one that is only hidden both count as closed; an unset key reads
    // as false and fails the check.
    check(QStringLiteral("Get Started closes it for good"),
        (!Welcome::window() || !Welcome::window()->isVisible())
            && Store::defaults().value(QLatin1String(Welcome::kShownKey)).toBool());
    co_return true;
}

QCoro::Task<bool> updateFeed(State&)
{
    const std::optional<QVariant> value = AppProperties::value(QLatin1String(AppProperties::kFeedURLKey));
    const QString stable = Updates::feedURLString(false);
    const QUrl address(stable);
    // The address in the app's properties must be a string equal to the one Updates gives, so the
    // two cannot drift apart unnoticed. The parsed address is then tested for its scheme, its path
    // and the absence of a query.
    check(QStringLiteral("the app asks the licence server for updates"),
        value && value->typeId() == QMetaType::QString && value->toString() == stable
            && address.scheme() == QLatin1String("https") && address.path() == QLatin1String(kFeedPath)
            && !address.hasQuery());
    co_return true;
}

} // namespace SelfTest::EndToEnd
