/*
 * Shows a dashed frame around an area in one panel, made on first use and then moved for each
 * later area.
 */
#include "app/recording/AreaOutline.h"

#include "app/panels/OverlayPanel.h"
#include "app/recording/OutlineView.h"

AreaOutline& AreaOutline::shared()
{
    static AreaOutline* outline = new AreaOutline;
    return *outline;
}

void AreaOutline::show(const Rect& area)
{
    const Rect standard = area.standardized();
    // An area of 100 by 50 at (10, 20) gives 108 by 58 at (6, 16).
    const Rect frame(standard.minX() - kGrowth, standard.minY() - kGrowth, standard.width() + 2 * kGrowth,
        standard.height() + 2 * kGrowth);
    if (!m_panel) {
        m_panel = new OverlayPanel(frame, OverlayPanel::kStatusBar, true);
        m_panel->host(new OutlineView, false);
    }
    m_panel->setFrame(frame);
    m_panel->orderFrontRegardless();
}
