/*
 * Brings up the recording control in two stages, keeping one panel for every use. prepare() gives
 * it a fresh view and orders it in at opacity 0; show() prepares only when no panel is visible,
 * then lays out, places and reveals it.
 */
#include "app/recording/RecordingControl.h"

#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/ControlView.h"
#include "app/recording/ScreenRecorder.h"

#include <cmath>
#include <QLayout>

namespace {

constexpr double kBelowTop = 8;
// Where an invisible control waits when no compositor can make it transparent.
constexpr Rect::Point kOffScreen {-30000, -30000};

} // namespace

RecordingControl& RecordingControl::shared()
{
    static RecordingControl* control = new RecordingControl;
    return *control;
}

void RecordingControl::prepare(QScreen* screen)
{
    if (!m_panel)
        m_panel = new OverlayPanel(Rect(), OverlayPanel::kStatusBar, false);
    m_panel->host(new ControlView(ScreenRecorder::shared()), true);
    m_panel->setAlphaValue(0);
    m_panel->orderFrontRegardless();
    // place() centres by the panel's width, so the new view's layout has to be settled first.
    m_panel->layout()->activate();
    if (OverlayPanel::translucent())
        place(screen);
    else
        m_panel->setFrameOrigin(kOffScreen); // opacity 0 shows nothing only with a compositor
}

void RecordingControl::show(QScreen* screen)
{
    if (!m_panel || !m_panel->isVisible())
        prepare(screen);
    m_panel->layout()->activate();
    // Must come before the opacity is raised, since a prepared control may still be waiting at
    // kOffScreen.
    place(screen);
    m_panel->setAlphaValue(1);
}

void RecordingControl::place(QScreen* screen)
{
    // The top edge is maxY, as y grows upwards. On a frame from x 0 to 1440, a control 301 wide
    // gives 720 - 150.5 = 569.5, rounded to 570.
    const Rect visible = Screens::visibleFrame(screen);
    const Rect frame = m_panel->frame();
    // Halves away from zero, as std::round does.
    m_panel->setFrameOrigin(
        {std::round(visible.midX() - frame.width() * 0.5), visible.maxY() - frame.height() - kBelowTop});
}
