#pragma once

class QPainter;
class QPainterPath;
class QRectF;
class QWidget;

// The panels' frosted background: translucent when the panel's window can show it, opaque
// otherwise.
namespace Glass {

void paint(QPainter& painter, const QPainterPath& shape, const QWidget& view);

// The shapes the panels are cut to.
QPainterPath capsule(const QRectF& rect);
QPainterPath roundedRect(const QRectF& rect, double radius);
QPainterPath circle(const QRectF& rect);

} // namespace Glass
