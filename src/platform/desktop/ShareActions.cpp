#include "platform/desktop/ShareActions.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace desktop::ShareActions {

void openWithDefaultApplication(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool emailAttachment(const QString& path)
{
    // An argument list, never a shell: recording names hold spaces.
    return QProcess::startDetached(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), path});
}

} // namespace desktop::ShareActions
