#pragma once

#include <optional>
#include <QString>
#include <QVariant>

// The application's own properties, fixed by the build: what a bundle's information list holds
// on other systems. Read by the updater and the developer modes.
namespace AppProperties {

inline constexpr auto kShortVersionKey = "ShortVersion";
// The plain update feed address, without a channel query.
inline constexpr auto kFeedURLKey = "FeedURL";

// None for a key the build does not set.
std::optional<QVariant> value(const QString& key);

} // namespace AppProperties
