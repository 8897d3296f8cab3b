#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The pictograms the program shows, drawn by hand so that no icon theme is needed. They are
// named like the common symbol set ("pause.fill", "xmark", …). Painting a name without a drawing
// is a programming error and stops the program: a missing symbol is never a silent blank.
namespace Symbol {

bool isKnown(const QString& name);

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);

} // namespace Symbol
