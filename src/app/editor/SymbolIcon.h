#pragma once

#include <QIcon>
#include <QString>

// An icon drawn from one of the panels' symbols in the text colour of the application's palette
// at the time it is drawn, so it follows a switch between light and dark.
namespace SymbolIcon {

QIcon make(const QString& symbol);

} // namespace SymbolIcon
