#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// An icon drawn from one of the panels' symbols in the text colour of the application's palette
// at the time it is drawn, so it follows a switch between light and dark.
namespace SymbolIcon {

QIcon make(const QString& symbol);
// The warning triangle in its own colours, side points wide, for a label.
QPixmap warning(int side, double devicePixelRatio);

} // namespace SymbolIcon
