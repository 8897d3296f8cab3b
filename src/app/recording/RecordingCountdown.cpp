/*
 * Counts down in a centred panel as a coroutine and reports whether the count finished. run()
 * shows the panel, shares a cancel token with the Esc grab and m_task, and awaits tick(). The
 * token also identifies the latest run, and only that run releases Esc and hides the panel.
 */
#include "app/recording/RecordingCountdown.h"

#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/CancelToken.h"
#include "app/recording/CountdownView.h"
#include "app/recording/Hotkeys.h"

namespace {

constexpr std::chrono::seconds kTick {1};

} // namespace

RecordingCountdown& RecordingCountdown::shared()
{
    static RecordingCountdown* countdown = new RecordingCountdown;
    return *countdown;
}

void RecordingCountdown::setNumber(int number)
{
    if (number == m_number)
        return;
    m_number = number;
    emit numberChanged();
}

QCoro::Task<bool> RecordingCountdown::run(QScreen* screen)
{
    // Reset before the panel appears, or it would open on the 1 left by the previous completed
    // run.
    setNumber(3);
    show(screen);
    auto token = std::make_shared<CancelToken>();
    m_task = token;
    HotkeyCenter::shared().grabEscape([token] { token->cancel(); });
    const bool completed = co_await tick(token);
    // A run that overlapped a newer one leaves Esc and the panel to that newer run.
    if (m_task == token) {
        HotkeyCenter::shared().releaseEscape();
        if (m_panel)
            m_panel->orderOut();
    }
    co_return completed;
}

QCoro::Task<bool> RecordingCountdown::tick(std::shared_ptr<CancelToken> token)
{
    for (int number : {3, 2, 1}) {
        setNumber(number);
        // A false result ends the count at once, without moving to the next digit. The 1 also gets
        // its full second before the count succeeds.
        if (!co_await sleepFor(kTick, token))
            co_return false;
    }
    co_return true;
}

void RecordingCountdown::show(QScreen* screen)
{
    if (!m_panel)
        m_panel = makePanel({kPanelSide, kPanelSide});
    const Rect frame = Screens::frame(screen);
    // Half the side is subtracted from the centre: a 1920 x 1080 screen at the origin puts the
    // panel at 860, 440.
    m_panel->setFrameOrigin({frame.midX() - kPanelSide / 2, frame.midY() - kPanelSide / 2});
    m_panel->orderFrontRegardless();
}

OverlayPanel* RecordingCountdown::makePanel(Rect::Size size)
{
    auto* panel = new OverlayPanel(Rect({0, 0}, size), OverlayPanel::kScreenSaver, true);
    panel->host(new CountdownView(shared()), false);
    return panel;
}
