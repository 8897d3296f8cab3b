/*
 * Keeps the login item as a single desktop file and no other state, so status() reads the file
 * each time and sees changes made by other programs. Registering replaces the whole file, which
 * also drops a Hidden key or a switched-off flag left in it. Failures to write or remove it are
 * thrown with a text for the user, while a file that cannot be opened for reading counts as not
 * registered.
 */
#include "platform/desktop/LoginItem.h"

#include "platform/desktop/ConfigHome.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace desktop::LoginItem {

namespace {

// The value of `key` in the [Desktop Entry] group, or none.
std::optional<QString> entryValue(const QByteArray& contents, QLatin1String key)
{
    // Keys before the first group header or in another group, such as an action's, are passed
    // over. The first match wins.
    bool inEntry = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        // A line without an equals sign, or with nothing before it, holds no key. A commented-out
        // key keeps its # in the name and so does not match.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

LoginItemError failure(const QString& reason)
{
    return LoginItemError(
        QStringLiteral("Quillcast couldn’t change its login item: %1").arg(reason).toStdString());
}

} // namespace

QString file()
{
    return configHome() + QStringLiteral("/autostart/quillcast.desktop");
}

Status status()
{
    QFile entry(file());
    if (!entry.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    // Reads at most 65536 bytes, so an oversized file cannot take up memory; keys beyond that are
    // not seen.
    const QByteArray contents = entry.read(1 << 16);
    if (entryValue(contents, QLatin1String("Hidden")) == QLatin1String("true")
        || entryValue(contents, QLatin1String("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return Status::notRegistered;
    return Status::enabled;
}

QString execArgument(const QString& argument)
{
    // The first pass quotes for the command line, the second escapes the result as a desktop file
    // string, and the order matters because the second must double the backslashes the first
    // added. A dollar sign gets one backslash and ends up with two; a single backslash becomes
    // two, then four.
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    QString value;
    value.reserve(quoted.size());
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            value += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            value += QLatin1String("\\r");
        else
            value += c;
    }
    return value;
}

void registerExecutable(const QString& executable)
{
    const QString path = file();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw failure(QStringLiteral("the folder %1 cannot be made.").arg(QFileInfo(path).absolutePath()));
    // Writes to a temporary file that replaces the entry only at commit(), so a failure on the way
    // leaves the old entry as it was.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly))
        throw failure(entry.errorString());
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Quillcast\n"
                                            "Comment=Screen recorder in the tray\n"
                                            "Exec=%1\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(execArgument(executable));
    entry.write(contents.toUtf8());
    // Set before the commit, so the entry appears under its name with these permissions already in
    // place.
    entry.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Also fails when an earlier write did, which is why the result of write() is not looked at.
    if (!entry.commit())
        throw failure(entry.errorString());
}

void unregister()
{
    QFile entry(file());
    if (!entry.exists())
        return;
    if (!entry.remove())
        throw failure(entry.errorString());
}

} // namespace desktop::LoginItem
