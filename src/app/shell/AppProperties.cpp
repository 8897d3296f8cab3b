/*
 * Answers lookups from two strings compiled in through build macros; keys must match exactly,
 * including case.
 */
#include "app/shell/AppProperties.h"

namespace AppProperties {

std::optional<QVariant> value(const QString& key)
{
    if (key == QLatin1String(kShortVersionKey))
        return QVariant(QStringLiteral(QUILLCAST_VERSION));
    if (key == QLatin1String(kFeedURLKey))
        return QVariant(QStringLiteral(QUILLCAST_FEED_URL));
    return std::nullopt;
}

} // namespace AppProperties
