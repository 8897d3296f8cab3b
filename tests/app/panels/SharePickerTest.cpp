// What the share picker's rows do on this desktop, through the desktop's own tools: a share that
// cannot happen says why in a notice.
#include "app/panels/SharePicker.h"
#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Makes the folders on the way to the file first. A failed open ends only this function: the test
// is marked as failed, but its caller runs on. Empty permissions leave the file with the mode it
// was created with.
void writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// Gives each test a home folder of its own and points the XDG variables into it, so the desktop's
// tools see only the applications a test installs.
class SharePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The file types, and no application of this machine's own.
        ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("shared"))));
        // XDG_DATA_DIRS no longer names the system's folders, so the type database is linked in
        // for the tools to find what an .mp4 file is.
        QFile::link(QStringLiteral("/usr/share/mime"), m_home.filePath(QStringLiteral("shared/mime")));
        writeFile(movie(), "not really a movie");
        // The notice is shared and outlives a test. Starting from a known text shows whether a
        // share has replaced it.
        Notice::shared().show(QStringLiteral("marker"));
    }

    QString movie() const { return m_home.filePath(QStringLiteral("Recording 1.mp4")); }

    // Clicks the picker's row `title` for the movie.
    void choose(const QString& title)
    {
        // The click may already delete the picker; the QPointer is then null and the delete does
        // nothing. Returning at once also matters, as the remaining buttons in the list may be
        // gone.
        const QPointer<OverlayPanel> picker = SharePicker::open(movie(), Rect(400, 400, 10, 10));
        for (QAbstractButton* button : picker->findChildren<QAbstractButton*>()) {
            if (button->text() == title || button->accessibleName() == title) {
                button->click();
                delete picker;
                return;
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        delete picker;
    }

    static bool noticeShows(const QString& text)
    {
        // The desktop's tools run as processes of their own, so the text is polled while events
        // are handled, for up to 10 s.
        return QTest::qWaitFor([&] { return Notice::shared().text() == text; }, 10000);
    }

    // Makes the shell script `script`, at `name` in the home folder, the movies' application.
    void installMovieApplication(const QString& name, const QByteArray& script)
    {
        // Three files work together: the script, a desktop entry that runs it with the movie's
        // path in place of %f (the script's $1), and the list naming that entry as the default for
        // video/mp4. A second call with the same name overwrites all three.
        const QString handler = m_home.filePath(name);
        writeFile(handler, "#!/bin/sh\n" + script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(m_home.filePath("data/applications/" + name + ".desktop"),
            "[Desktop Entry]\nType=Application\nName=" + name.toUtf8()
                + "\nExec=" + QFile::encodeName(handler) + " %f\nMimeType=video/mp4;\n");
        writeFile(m_home.filePath(QStringLiteral("config/mimeapps.list")),
            "[Default Applications]\nvideo/mp4=" + name.toUtf8() + ".desktop\n");
    }

    // Declared before the variables below, whose values are built from its path; being destroyed
    // last, the folder also outlasts them.
    QTemporaryDir m_home;
    ScopedEnv m_data {"XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data")))};
    ScopedEnv m_dataDirs {"XDG_DATA_DIRS", QFile::encodeName(m_home.filePath(QStringLiteral("shared")))};
    ScopedEnv m_config {"XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config")))};
};

TEST_F(SharePickerTest, AShareThatCannotHappenSaysWhy)
{
    struct Row {
        const char* title;
        bool tools;
        const char* notice;
    };
    const Row rows[] {
        {"Open", true, "Couldn’t open “Recording 1.mp4”. No application is set up to open it."},
        {"Email", true, "Couldn’t mail “Recording 1.mp4”. No mail application is set up."},
        {"Open", false, "Couldn’t open “Recording 1.mp4”. xdg-open is not installed."},
        {"Email", false, "Couldn’t mail “Recording 1.mp4”. xdg-email is not installed."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.title << (row.tools ? "" : " without the tools"));
        Notice::shared().show(QStringLiteral("marker"));
        // The home folder holds no programs, so with PATH set to it neither tool is found. The
        // variable has to stay in place until the notice has been awaited, hence its scope is the
        // whole pass.
        const ScopedEnv path("PATH", row.tools ? qgetenv("PATH") : QFile::encodeName(m_home.path()));
        choose(QString::fromUtf8(row.title));
        EXPECT_TRUE(noticeShows(QString::fromUtf8(row.notice))) << Notice::shared().text().toStdString();
    }
}

// Without a desktop, xdg-open runs the application in the foreground and ends with its status.
TEST_F(SharePickerTest, AnApplicationThatEndsWithAnErrorAfterItsUseIsNoFailureToOpen)
{
    const QString ended = m_home.filePath(QStringLiteral("ended"));
    struct Row {
        const char* seconds; // how long the application runs before it ends with status 1
        bool notice;
    };
    // Both runs end with status 1 and differ only in how long they last: ending at once counts as
    // not having started, ending after 3.5 s does not.
    for (const Row row : {Row {"0", true}, Row {"3.5", false}}) {
        SCOPED_TRACE(row.seconds);
        // Left over from the first pass, this file would end the second pass's wait before its
        // application has finished.
        QFile::remove(ended);
        Notice::shared().show(QStringLiteral("marker"));
        installMovieApplication(QStringLiteral("viewer"),
            "sleep " + QByteArray(row.seconds) + "\ntouch \"" + QFile::encodeName(ended) + "\"\nexit 1\n");

        choose(QStringLiteral("Open"));

        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ended); }, 15000));
        if (row.notice) {
            EXPECT_TRUE(noticeShows(
                QStringLiteral("Couldn’t open “Recording 1.mp4”. The application did not start.")))
                << Notice::shared().text().toStdString();
        } else {
            // A notice that must not come cannot be waited for, so time is given for one to appear
            // before the text is compared.
            QTest::qWait(1000); // the tool's end reaches the program
            EXPECT_EQ(Notice::shared().text(), QStringLiteral("marker"));
        }
    }
}

TEST_F(SharePickerTest, OpenHandsTheMovieToItsApplication)
{
    const QString opened = m_home.filePath(QStringLiteral("opened"));
    // The path is written under another name and then moved, because the redirection creates its
    // file while still empty and the wait below checks only for existence. The quotes keep the
    // space in the movie's name, and printf adds no newline that would spoil the comparison.
    installMovieApplication(QStringLiteral("handler"),
        "printf '%s' \"$1\" > \"" + QFile::encodeName(opened) + ".new\"\nmv \"" + QFile::encodeName(opened)
            + ".new\" \"" + QFile::encodeName(opened) + "\"\n");

    choose(QStringLiteral("Open"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opened); }, 10000));
    QFile file(opened);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), movie());
    EXPECT_EQ(Notice::shared().text(), QStringLiteral("marker"));
}

} // namespace
