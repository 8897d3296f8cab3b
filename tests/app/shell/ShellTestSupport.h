#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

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

// Serves the event loop until `done` holds or the time runs out; whether it holds.
template <typename Condition> bool serveUntil(Condition done, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline void serveEventsFor(int milliseconds)
{
    serveUntil([] { return false; }, milliseconds);
}
