#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The few pictograms the panels show, drawn by hand so that no icon theme is needed. They are
// named like the common symbol set ("pause.fill", "xmark", …); an unknown name draws nothing.
namespace Symbol {

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);

} // namespace Symbol
