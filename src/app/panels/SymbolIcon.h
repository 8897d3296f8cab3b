#pragma once

#include "app/panels/Tint.h"

#include <optional>
#include <QIcon>
#include <QPixmap>
#include <QString>

// An icon drawn from one of the symbols in the button text colour (or a tint role's colour) of the
// application's palette at the time it is drawn, so it follows a switch between light and dark.
namespace SymbolIcon {

QIcon make(const QString& symbol, std::optional<Tint::Role> role = std::nullopt);
// The warning triangle in its own colours, side points wide, for a label.
QPixmap warning(int side, double devicePixelRatio);

} // namespace SymbolIcon
