/*
 * Checks from end to end that a recording is saved when its display disappears. A helper process
 * records a private Xvfb screen, reports on its standard output once it is recording, and then has
 * that server killed under it. It must exit without being told to, leaving one playable movie in
 * the folder named by its environment.
 */
#include "platform/media/MovieInfo.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace fs = std::filesystem;

namespace {

// An X server of the test's own, so that it can be taken away.
class OwnDisplay {
public:
    OwnDisplay()
    {
        for (int number = 70; number < 170 && m_name.isEmpty(); ++number) {
            // Either a socket or a lock file marks a display number as in use.
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            m_server.start(QStringLiteral("Xvfb"),
                {QStringLiteral(":%1").arg(number), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                    "-noreset"});
            if (!m_server.waitForStarted(5000))
                return;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            // Stops waiting when the server exits as well, for instance because another process
            // took the number first; the loop then tries the next one.
            if (QTest::qWaitFor(
                    [&] { return QFile::exists(socket) || m_server.state() != QProcess::Running; }, 10000)
                && m_server.state() == QProcess::Running)
                m_name = QStringLiteral(":%1").arg(number);
        }
    }
    ~OwnDisplay() { kill(); }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    const QString& name() const { return m_name; }
    // Runs from the test and again from the destructor, where a server that is already gone leaves
    // nothing to do.
    void kill()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace

TEST(SaveOnExitTest, ARecordingWhoseDisplayGoesAwayIsSavedBeforeTheProcessEnds)
{
    OwnDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no X server of its own";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString movies = folder.filePath(QStringLiteral("Movies"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    // Forces the X11 platform, since the inherited environment may name another one and the helper
    // would not depend on the display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("APP_STORE"), movies);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    QProcess recorder;
    recorder.setProcessEnvironment(environment);
    recorder.start(QStringLiteral(EXIT_SAVE_HELPER));
    ASSERT_TRUE(recorder.waitForReadyRead(20000)) << recorder.readAllStandardError().toStdString();
    ASSERT_EQ(recorder.readLine().trimmed(), "recording");
    // Gives the helper about a second of material; the check below asks for only 0.7, which leaves
    // room for a slow start or a lost end.
    QTest::qWait(1000);
    display.kill();
    ASSERT_TRUE(recorder.waitForFinished(30000));
    const std::string log = recorder.readAllStandardError().toStdString();

    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(movies.toStdString())) {
        if (entry.path().extension() == ".mp4")
            saved.push_back(entry.path());
    }
    ASSERT_EQ(saved.size(), 1u) << log;
    const auto info = media::probe(saved.front());
    EXPECT_TRUE(info.playable);
    EXPECT_GE(info.duration, 0.7) << log;
    // The size of the screen that OwnDisplay asks Xvfb for.
    EXPECT_EQ(info.videoSize(), QSize(800, 600));
}
