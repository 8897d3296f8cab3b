#pragma once

#include <QColor>

class QPalette;
class QWidget;

// The colours text takes besides the palette's own text colour, chosen for the palette in force:
// each reads at least 4.5 : 1 against that palette's window colour, light or dark.
namespace Tint {

enum class Role { secondary, green, red };

QColor color(Role role, const QPalette& palette);
// Whether the palette's window colour is a dark one.
bool isDark(const QPalette& palette);

// Draws the widget's text in the role's colour, now and after every change of the palette in force.
void apply(QWidget* widget, Role role);

// The contrast ratio of two opaque colours, from 1 (same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b);

} // namespace Tint
