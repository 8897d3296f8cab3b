/*
 * Builds the modifier part of a shortcut label; the table's order sets the glyph order, and
 * unnamed bits add nothing.
 */
#include "kit/Mods.h"

#include <array>
#include <string_view>
#include <utility>

std::string Mods::symbols() const
{
    static constexpr std::array<std::pair<Mods, std::string_view>, 4> kGlyphs {{
        {control, "⌃"},
        {option, "⌥"},
        {shift, "⇧"},
        {command, "⌘"},
    }};
    std::string text;
    for (const auto& [flag, glyph] : kGlyphs) {
        if (contains(flag))
            text += glyph;
    }
    return text;
}
