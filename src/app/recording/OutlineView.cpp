#include "app/recording/OutlineView.h"

#include "app/panels/OverlayPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace {

constexpr double kLineWidth = 2;
// The shadow: black at half opacity, blurred by one point on each side of the line.
constexpr double kShadowWidth = kLineWidth + 2;

} // namespace

QPainterPath OutlineView::dashes(double width) const
{
    // The line lies inside the rectangle inset by 1 point: its centre 1 point further in.
    QPainterPath border;
    border.addRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    // 8 points drawn, 4 apart, always measured with the white line's width.
    stroker.setDashPattern({8 / width, 4 / width});
    return stroker.createStroke(border);
}

void OutlineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(dashes(kShadowWidth), QColor(0, 0, 0, 128));
    painter.fillPath(dashes(kLineWidth), Qt::white);
}

void OutlineView::resizeEvent(QResizeEvent*)
{
    OverlayPanel::setShape(*this, dashes(kShadowWidth));
}
