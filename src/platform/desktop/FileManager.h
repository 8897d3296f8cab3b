#pragma once

#include <QString>

namespace desktop {

// Shows a file selected in the desktop's file manager (org.freedesktop.FileManager1); where no
// file manager answers, opens the folder that holds it. Returns at once.
void revealInFileManager(const QString& path);

} // namespace desktop
