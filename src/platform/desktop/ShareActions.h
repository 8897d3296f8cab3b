#pragma once

#include <functional>
#include <QString>

// What the desktop offers for sharing a file; no system share sheet exists here. Each goes through
// the desktop's own tool (xdg-open, xdg-email), which may run on while the application it started
// is open; ending the program ends the tool, not the application. When the tool cannot start or ends with an
// error, `failed` is called on the GUI thread with the reason ("No application is set up to open
// it.").
namespace desktop::ShareActions {

using Failed = std::function<void(const QString& reason)>;

// Opens the file in the application the desktop associates with it.
void openWithDefaultApplication(const QString& path, Failed failed);
// Starts a new e-mail with the file attached.
void emailAttachment(const QString& path, Failed failed);

} // namespace desktop::ShareActions
