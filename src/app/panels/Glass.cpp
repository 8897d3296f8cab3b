/*
 * Fills a panel shape with the palette's window colour and a faint rim, and builds the paths such
 * shapes are made of.
 */
#include "app/panels/Glass.h"

#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace Glass {

void paint(QPainter& painter, const QPainterPath& shape, const QWidget& view)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The attribute is asked of the top-level window, since the view may be a child that does not
    // carry it.
    const bool translucent = view.window()->testAttribute(Qt::WA_TranslucentBackground);
    QColor surface = view.palette().color(QPalette::Window);
    surface.setAlphaF(translucent ? 0.88f : 1.0f);
    QColor rim = view.palette().color(QPalette::WindowText);
    rim.setAlphaF(0.12f);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(surface);
    painter.drawPath(shape);
    painter.restore();
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    // Half the shorter side rounds the ends fully: 200 by 40 gives radius 20.
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

QPainterPath circle(const QRectF& rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

} // namespace Glass
