#pragma once

#include <QFont>

// The text styles the panels use, at their fixed point sizes. The desktop's UI fonts draw digits
// at equal widths, so counting numbers do not jitter.
namespace TextStyle {

QFont body(QFont::Weight weight = QFont::Normal);
QFont callout(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
QFont title();
QFont sized(int points, QFont::Weight weight);

} // namespace TextStyle
