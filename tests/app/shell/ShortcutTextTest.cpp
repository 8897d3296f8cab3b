/*
 * Pins down the text for a keyboard shortcut: a key code, a set of modifiers and the character the
 * key types go in, and one string comes out. The table covers modifier order, named keys and the
 * fallback, and the second test compares the menu's own constants with the same function, so that
 * the two spellings cannot drift apart.
 */
#include "app/shell/ShortcutText.h"
#include "app/shell/MenuModel.h"

#include <gtest/gtest.h>

namespace {

// Zero is a real key here, so a key code of 0 must not be taken for "no key".
constexpr std::int64_t kA = 0;
constexpr std::int64_t kS = 1;
constexpr std::int64_t kQ = 12;
constexpr std::int64_t kComma = 43;

} // namespace

TEST(ShortcutText, WritesShortcutsAsLinuxDesktopsDoWithTheModifiersInOneOrder)
{
    const struct {
        const char* name;
        std::int64_t keyCode;
        Mods mods;
        // Empty where the key types no text. The name then comes from the key code, as 96 gives
        // F5, and a code without a name, such as 200, gives "?".
        std::optional<std::string> character;
        const char* shown;
    } cases[] = {
        {"control option", kS, Mods::control | Mods::option, "s", "Ctrl+Alt+S"},
        {"bits given in another order", kS, Mods::command | Mods::shift | Mods::option | Mods::control, "s",
            "Ctrl+Alt+Shift+Super+S"},
        {"shift command", kA, Mods::shift | Mods::command, "a", "Shift+Super+A"},
        {"a function key alone", 96, Mods(), std::nullopt, "F5"},
        {"Esc, named in words", 53, Mods::command, std::nullopt, "Super+Esc"},
        {"Delete", 51, Mods::option, std::nullopt, "Alt+Backspace"},
        {"an arrow", 123, Mods::control, std::nullopt, "Ctrl+Left"},
        {"Page Down", 121, Mods::control, std::nullopt, "Ctrl+Page Down"},
        {"Space", 49, Mods::control, " ", "Ctrl+Space"},
        {"a letter of another alphabet", kA, Mods::control, "ä", "Ctrl+Ä"},
        {"a key that types nothing", 200, Mods::control, std::nullopt, "Ctrl+?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortcutText::shown(c.keyCode, c.mods, c.character), QString::fromUtf8(c.shown)) << c.name;
    }
}

TEST(ShortcutText, TheMenusOwnShortcutsAreWrittenTheSameWay)
{
    EXPECT_EQ(
        ShortcutText::shown(kComma, Mods::control, ","), QString::fromLatin1(MenuModel::kSettingsShortcut));
    EXPECT_EQ(ShortcutText::shown(kQ, Mods::control, "q"), QString::fromLatin1(MenuModel::kQuitShortcut));
}
