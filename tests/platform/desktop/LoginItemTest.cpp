/*
 * Tests the autostart entry that starts the program at login: writing it, removing it, judging
 * whether it counts as enabled, and failing when its folder cannot be made. The fixture points
 * XDG_CONFIG_HOME at a temporary folder, so the entries land there and not in the user's own
 * settings. What was written is read back by a separate, strict parser of the Exec value, so a
 * path passes only when it comes back whole, as one argument.
 */
#include "platform/desktop/LoginItem.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace LoginItem = desktop::LoginItem;

namespace {

// The Exec= value read back as a desktop does: the string escapes first, then the argument
// quoting, then the field codes ("%%" is a literal "%"). None when the value breaks the rules.
std::optional<QStringList> parseExec(const QString& value)
{
    // Each pass works on the result of the one before, so a backslash in a path has to survive two
    // of them: four in the value become two here and one after the quoting pass.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            unescaped += value[i];
            continue;
        }
        // A backslash at the very end escapes nothing, so the value is refused.
        if (++i == value.size())
            return std::nullopt;
        const QChar c = value[i];
        unescaped += c == QLatin1Char('s') ? QChar(' ')
            : c == QLatin1Char('n')        ? QChar('\n')
            : c == QLatin1Char('t')        ? QChar('\t')
            : c == QLatin1Char('r')        ? QChar('\r')
                                           : c;
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Tells an empty quoted argument from no argument: a pair of quotes sets it without adding a
    // character, while a second space in a row adds nothing to the list.
    bool any = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\')) {
                if (++i == unescaped.size())
                    return std::nullopt;
                const QChar next = unescaped[i];
                if (QStringLiteral("\"`$\\").contains(next))
                    current += next;
                else
                    return std::nullopt;
            } else if (c == QLatin1Char('`') || c == QLatin1Char('$')) {
                return std::nullopt; // must be escaped inside quotes
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            any = true;
        } else if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) {
            return std::nullopt; // reserved outside quotes
        } else {
            current += c;
            any = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (any)
        arguments << current;
    // A desktop would replace a code such as %f at launch, so a lone % is refused and only %% is
    // turned back into a character.
    QStringList expanded;
    for (const QString& argument : arguments) {
        QString out;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] == QLatin1Char('%')) {
                if (i + 1 < argument.size() && argument[i + 1] == QLatin1Char('%')) {
                    out += QLatin1Char('%');
                    ++i;
                } else {
                    return std::nullopt; // a field code we never write
                }
            } else {
                out += argument[i];
            }
        }
        expanded << out;
    }
    return expanded;
}

// Gives the first Exec line without its key and still escaped, ready for parseExec. A file that
// cannot be opened and one without such a line both give an empty string.
QString execLine(const QString& file)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }

    QTemporaryDir m_home;
};

} // namespace

TEST_F(LoginItemTest, WrittenAndRemovedInTheAutostartFolder)
{
    EXPECT_EQ(LoginItem::file(), m_home.filePath("autostart/quillcast.desktop"));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
    LoginItem::registerExecutable("/usr/bin/quillcast");
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::enabled);
    // The file decides what runs at login, so neither the group nor others may write to it.
    EXPECT_EQ(QFileInfo(LoginItem::file()).permissions() & (QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(parseExec(execLine(LoginItem::file())), QStringList({"/usr/bin/quillcast"}));
    LoginItem::unregister();
    EXPECT_FALSE(QFile::exists(LoginItem::file()));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
    // Removing what is not there is no failure.
    EXPECT_NO_THROW(LoginItem::unregister());
}

TEST_F(LoginItemTest, AnyExecutablePathReadsBackAsOneArgument)
{
    // Each path holds characters that mean something to one of the passes or to the file format:
    // spaces, quotes, shell signs, percent signs, backslashes, a tab, a line break.
    const QString paths[] = {
        "/opt/My Apps/quillcast",
        "/home/o'brien/bin/quill\"cast\"",
        "/tmp/$(touch pwned)/`id`/quillcast",
        "/tmp/100% sure/a\\b/quillcast",
        "/tmp/semi;colon & pipe|/tab\there/quillcast",
        "/tmp/line\nbreak/quillcast",
        "/tmp/%f %u %%/quillcast",
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        LoginItem::registerExecutable(path);
        const QString exec = execLine(LoginItem::file());
        // An entry is read line by line, so a raw line break would cut the value short; it has to
        // be stored as an escape.
        EXPECT_FALSE(exec.contains('\n'));
        EXPECT_EQ(parseExec(exec), QStringList({path}));
    }
}

TEST_F(LoginItemTest, HiddenOrSwitchedOffEntriesDoNotCount)
{
    // Registering first makes sure that the folder exists. The file is then overwritten with an
    // entry that would count, were it not for the one line that turns it off.
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        LoginItem::registerExecutable("/usr/bin/quillcast");
        QFile entry(LoginItem::file());
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write("[Desktop Entry]\nType=Application\nExec=/usr/bin/quillcast\n" + QByteArray(line) + "\n");
        entry.close();
        EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered) << line;
    }
}

TEST_F(LoginItemTest, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten)
{
    // A plain file takes the folder's name, so the folder cannot be created.
    QFile blocker(m_home.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        LoginItem::registerExecutable("/usr/bin/quillcast");
        FAIL() << "registered into a file";
    } catch (const desktop::LoginItemError& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
}
