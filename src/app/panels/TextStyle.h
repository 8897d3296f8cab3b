#pragma once

#include <QFont>

// The text styles the panels use, at their fixed point sizes.
namespace TextStyle {

QFont body(QFont::Weight weight = QFont::Normal);
QFont callout(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
QFont title();
QFont sized(int points, QFont::Weight weight);
// A style with digits all of one width, for times that run, so that they stand still: the
// desktop's fixed-pitch font at the style's size and weight. (The desktop's UI font may draw a 1
// narrower than a 0, and Qt 6.4 cannot ask a font for its tabular figures.)
QFont monospacedDigits(const QFont& style);

} // namespace TextStyle
