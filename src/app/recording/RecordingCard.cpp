/*
 * Shows a finished movie on a floating panel and carries out the actions offered for it. show()
 * stores the recording, makes the panel on first use, gives it a new view and starts the hide
 * countdown; hovering and sharing cancel that countdown, and the end of hovering starts it anew.
 * The actions work on the stored recording, which stays set after the card is closed.
 */
#include "app/recording/RecordingCard.h"

#include "app/panels/HideTask.h"
#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/panels/SharePicker.h"
#include "app/recording/CardView.h"
#include "platform/desktop/FileManager.h"
#include "platform/desktop/Pasteboard.h"

#include <QUrl>

namespace {

constexpr std::chrono::seconds kShown {8};
constexpr double kInset = 16;

QString pathOf(const Recording& recording)
{
    return QString::fromStdString(recording.url.string());
}

} // namespace

RecordingCard& RecordingCard::shared()
{
    static RecordingCard* card = new RecordingCard;
    return *card;
}

RecordingCard::RecordingCard()
    : m_hideTask(new HideTask(kShown, HideTask::CancelledFade::finishThenRestore, this))
{
    // The picker belongs to the card it was opened from.
    connect(m_hideTask, &HideTask::hidden, this, &RecordingCard::closeSharePicker);
}

void RecordingCard::setHovering(bool hovering)
{
    const bool changed = hovering != m_hovering;
    m_hovering = hovering;
    if (changed)
        emit hoveringChanged();
    if (hovering)
        m_hideTask->cancel();
    else
        scheduleHide();
}

void RecordingCard::show(const Recording& recording)
{
    // Stored before the signal and before the new view is made, so both find the new movie in
    // recording().
    m_recording = recording;
    emit recordingChanged();
    closeSharePicker();
    if (!m_panel)
        m_panel = new OverlayPanel(Rect(), OverlayPanel::kStatusBar, false);
    const Rect::Size size = m_panel->host(new CardView(*this), true);
    const Rect visible = Screens::visibleFrame(Screens::withMouse());
    // With a visible frame from x 0 to 1920 and a card 300 wide, the left edge lands at 1920 - 300
    // - 16 = 1604.
    m_panel->setFrameOrigin({visible.maxX() - size.width - kInset, visible.minY() + kInset});
    m_panel->setAlphaValue(1);
    m_panel->orderFrontRegardless();
    scheduleHide();
}

void RecordingCard::scheduleHide()
{
    // Hovering can end before the first show(), when there is no panel to hide yet.
    m_hideTask->cancel();
    if (m_panel)
        m_hideTask->start(m_panel);
}

void RecordingCard::copy(desktop::Pasteboard& pasteboard)
{
    if (!m_recording)
        return;
    pasteboard.clearContents();
    pasteboard.writeFiles({QUrl::fromLocalFile(pathOf(*m_recording))});
    Notice::shared().show(QStringLiteral("Copied"));
}

void RecordingCard::edit()
{
    if (!m_recording)
        return;
    // close() leaves m_recording set, so the path can still be read for the signal.
    close();
    emit editRequested(pathOf(*m_recording));
}

void RecordingCard::share()
{
    if (!m_recording || !m_panel)
        return;
    m_hideTask->cancel(); // the card stays while the picker is open
    // Closed before the assignment below, which would otherwise drop the only pointer kept to the
    // earlier picker.
    closeSharePicker();
    m_sharePicker = SharePicker::open(pathOf(*m_recording), m_panel->frame());
}

void RecordingCard::reveal()
{
    if (m_recording)
        desktop::revealInFileManager(pathOf(*m_recording));
}

void RecordingCard::close()
{
    m_hideTask->cancel();
    closeSharePicker();
    if (m_panel)
        m_panel->orderOut();
}

void RecordingCard::closeSharePicker()
{
    SharePicker::close(m_sharePicker);
}
