#pragma once

#include <QString>

// What the desktop offers for sharing a file; no system share sheet exists here.
namespace desktop::ShareActions {

// Opens the file in the application the desktop associates with it.
void openWithDefaultApplication(const QString& path);
// Starts a new e-mail with the file attached (xdg-email); false when it could not be started.
bool emailAttachment(const QString& path);

} // namespace desktop::ShareActions
