#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

// A test whose settings live in a fresh configuration folder, without APP_STORE.
class IsolatedSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        qunsetenv("APP_STORE");
    }

    QString standardFile() const { return m_home.filePath(QStringLiteral("quillcast/quillcast.ini")); }

    QTemporaryDir m_home;
};

// Runs `body` in a forked child, so that state made once per process (the
// settings store, the recorder) starts fresh; its expectations count as this
// test's. The parent must not have touched that state itself.
template <typename Body> void runInChildProcess(Body body)
{
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
