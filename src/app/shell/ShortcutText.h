#pragma once

#include "kit/Combo.h"

#include <cstdint>
#include <optional>
#include <QString>
#include <string>

// A shortcut as Linux desktops write it: the modifiers in the fixed order Ctrl, Alt, Shift, Super,
// then the key, joined by "+" ("Ctrl+Alt+S"). Only what is shown; the stored form stays the kit's.
namespace ShortcutText {

// character: what the key types in the current layout, if anything.
QString shown(std::int64_t keyCode, Mods mods, const std::optional<std::string>& character);
// With the character of the current keyboard layout.
QString shown(const Combo& combo);

} // namespace ShortcutText
