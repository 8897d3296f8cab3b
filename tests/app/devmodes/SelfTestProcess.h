#pragma once

#include <chrono>
#include <optional>
#include <QString>
#include <QStringList>

// One run of the real program in self-test mode, with its own settings folder.
struct SelfTestRun {
    int exitCode = -1; // -1 when it crashed or had to be killed
    QStringList lines; // standard output
    QString errors; // standard error
};

// APP_STORE is set to `store`, or removed when there is none; XDG_CONFIG_HOME to `config`;
// APP_SNAPSHOT to `snapshot`, or removed.
SelfTestRun runSelfTest(const std::optional<QString>& store, const QString& config,
    const QString& workingFolder, std::chrono::seconds limit,
    const std::optional<QString>& snapshot = std::nullopt);
