#pragma once

#include "kit/Mods.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

// Names of virtual key codes (the stored key-code domain of shortcuts) and the label of a shortcut.
namespace KeyNames {

inline constexpr std::int64_t escape = 53;

// F1 to F12: keys that may be a shortcut without a modifier.
const std::set<std::int64_t>& functionKeys();
// Display names of the keys whose character says nothing useful.
const std::map<std::int64_t, std::string>& special();

// The shortcut label: the modifier glyphs, then the special name of the key, else the character
// it types in upper case, else "?".
std::string display(std::int64_t keyCode, Mods mods, const std::optional<std::string>& character);

} // namespace KeyNames
