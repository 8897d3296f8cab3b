#pragma once

#include <QString>
#include <stdexcept>

namespace desktop {

// A login item change that failed; what() is the text shown to the user.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program as an XDG autostart entry ($XDG_CONFIG_HOME/autostart/quillcast.desktop), which
// desktop sessions start at login.
namespace LoginItem {

enum class Status { enabled, notRegistered };

// Where the entry lives.
QString file();
// Enabled when the entry exists and is neither hidden nor switched off.
Status status();

// Writes the entry for `executable` atomically (readable by all, written by the user only).
void registerExecutable(const QString& executable);
// Removes the entry; one that is not there counts as removed.
void unregister();

// `argument` as one argument of an Exec= value: double-quoted with `"`, `` ` ``, `$` and `\`
// escaped and `%` doubled, then with the string escapes every value takes (`\` doubled, line
// breaks and tabs written as escapes), so the desktop reads back exactly `argument`.
QString execArgument(const QString& argument);

} // namespace LoginItem
} // namespace desktop
