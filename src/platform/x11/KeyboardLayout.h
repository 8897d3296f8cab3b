#pragma once

#include <optional>
#include <QtGlobal>
#include <string>
#include <vector>

namespace x11 {

// What the keyboard's current layout types, for the names of shortcuts.
namespace KeyboardLayout {

// The text (UTF-8) a key (a virtual key code, see KeyCodes) types without modifiers in
// the layout now in use, as the layout gives it (not upper-cased); none for a key
// that types nothing (a dead key, a key outside the table) or without X11. The
// answer follows changes of the layout and of the keyboard map.
std::optional<std::string> character(qint64 keyCode);

struct KeyCombination {
    qint64 keyCode;
    qint64 modifierBits;
};

// The combinations of table keys and modifier bits that the X server acts on
// itself, as the keymap binds them (screen switches on Ctrl+Alt+F1…F12, ending
// the server, leaving a grab): no client ever receives them.
std::vector<KeyCombination> serverShortcuts();

} // namespace KeyboardLayout
} // namespace x11
