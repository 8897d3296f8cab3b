#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Every shell test runs with its settings and its autostart folder in a fresh configuration
// folder of its own, made before anything reads the settings.
class TemporaryConfig : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        qunsetenv("APP_STORE");
        qunsetenv("APP_SNAPSHOT");
    }

    static QString path() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

private:
    QTemporaryDir m_home;
};

inline const bool kTemporaryConfig = (::testing::AddGlobalTestEnvironment(new TemporaryConfig), true);

inline void serveEventsFor(int milliseconds)
{
    QTest::qWait(milliseconds);
}
