#include "app/panels/Notice.h"

#include "app/panels/HideTask.h"
#include "app/panels/NoticeView.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"

namespace {

constexpr std::chrono::milliseconds kShown {2500};

} // namespace

Notice& Notice::shared()
{
    static Notice* notice = new Notice;
    return *notice;
}

Notice::Notice()
    : m_hideTask(new HideTask(kShown, HideTask::CancelledFade::stopAtOnce, this))
{
}

void Notice::show(const QString& message)
{
    if (message != m_text) {
        m_text = message;
        emit textChanged();
    }
    if (!m_panel) {
        m_panel = new OverlayPanel(Rect(0, 0, kWidth, kHeight), OverlayPanel::kStatusBar, true);
        m_panel->host(new NoticeView(*this), false);
    }
    const Rect visible = Screens::visibleFrame(Screens::withMouse());
    m_panel->setFrameOrigin({visible.midX() - kWidth / 2, visible.minY() + 0.2 * visible.height()});
    // A fade still running from the previous message is stopped first: left alone it would carry
    // the new message to transparency while it is meant to be read.
    m_hideTask->cancel();
    m_panel->setAlphaValue(1);
    m_panel->orderFrontRegardless();
    m_hideTask->start(m_panel);
}
