/*
 * Checks, one row per value, that the configuration folder is taken from XDG_CONFIG_HOME when that
 * is an absolute path and is otherwise .config in the home folder.
 */
#include "platform/desktop/ConfigHome.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QScopeGuard>

TEST(ConfigHome, AnAbsoluteXdgConfigHomeOrElseTheDotConfigFolderAtHome)
{
    struct Case {
        const char* value; // nullptr: unset
        QString expected;
    };
    const QString fallback = QDir::homePath() + QStringLiteral("/.config");
    const Case cases[] {
        {"/tmp/qc-config", QStringLiteral("/tmp/qc-config")},
        {nullptr, fallback},
        {"", fallback},
        {"relative/config", fallback},
    };
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is kept apart.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });
    for (const Case& c : cases) {
        if (c.value)
            qputenv("XDG_CONFIG_HOME", c.value);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(desktop::configHome(), c.expected) << (c.value ? c.value : "unset");
    }
}
