#pragma once

#include <QColor>
#include <QPalette>

// The editor's secondary colours, taken from the palette so they follow light and dark.
namespace EditorColors {

// Secondary text: labels draw in it with setForegroundRole().
constexpr QPalette::ColorRole kSecondaryRole = QPalette::PlaceholderText;

// Secondary text and ticks.
QColor secondary(const QPalette& palette);
// Placeholder tiles of the filmstrip.
QColor tertiaryFill(const QPalette& palette);
// Hairlines between areas and around unselected clips.
QColor separator(const QPalette& palette);
// The selection.
QColor accent(const QPalette& palette);

} // namespace EditorColors
