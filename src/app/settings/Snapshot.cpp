/*
 * Looks the variable up afresh, so unset and empty both give none.
 */
#include "app/settings/Snapshot.h"

#include <QtGlobal>

std::optional<QString> Snapshot::dir()
{
    const QString value = qEnvironmentVariable("APP_SNAPSHOT");
    if (value.isEmpty())
        return std::nullopt;
    return value;
}
