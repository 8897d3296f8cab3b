/*
 * Reads the environment afresh on each call and falls back to the home folder unless the variable
 * holds an absolute path.
 */
#include "platform/desktop/ConfigHome.h"

#include <QDir>

namespace desktop {

QString configHome()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        return QDir::homePath() + QStringLiteral("/.config");
    return configHome;
}

} // namespace desktop
