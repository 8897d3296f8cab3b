/*
 * Checks how a key combination is turned into display text: modifier glyphs first, then the name
 * of the key. A name comes from the table of special keys if the key code is in it, and otherwise
 * from the character supplied with the key. The second test pins that table and the set of
 * function keys that must agree with it.
 */
#include "kit/KeyNames.h"

#include <gtest/gtest.h>

namespace {

struct DisplayCase {
    std::int64_t keyCode;
    Mods mods;
    std::optional<std::string> character;
    const char* expected;
};

TEST(KeyNames, DisplayJoinsGlyphsAndTheKeysName)
{
    const Mods controlOptionCommand = Mods::control | Mods::option | Mods::command;
    // Key code 0 is not in the table, so these cases depend on the character: a missing one shows
    // as "?", while an empty one adds nothing after the glyphs.
    const DisplayCase cases[] = {
        {49, Mods::command, "x", "⌘Space"}, {111, controlOptionCommand, std::nullopt, "⌃⌥⌘F12"},
        {0, Mods::option, "a", "⌥A"}, {0, Mods(), std::nullopt, "?"}, {0, Mods::command, "", "⌘"},
        {36, Mods(), "\r", "↩"}, // the table wins over the character
        {53, Mods::shift, std::nullopt, "⇧⎋"},
        // The test runs in the "C" locale, where towupper leaves é alone.
        {0, Mods(), "é", "É"}, {0, Mods(), "ж", "Ж"}, {0, Mods(), "ß", "ß"}, // the simple mapping: no "SS"
        {0, Mods(), "1", "1"}, {0, Mods(), "\xff", "\xEF\xBF\xBD"}, // malformed input shows as U+FFFD
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyNames::display(c.keyCode, c.mods, c.character), c.expected) << c.keyCode;
}

TEST(KeyNames, TablesHoldTheSpecialKeysAndTheTwelveFunctionKeys)
{
    EXPECT_EQ(KeyNames::escape, 53);
    EXPECT_EQ(KeyNames::special().size(), 27u);
    EXPECT_EQ(KeyNames::special().at(KeyNames::escape), "⎋");
    EXPECT_EQ(KeyNames::special().at(117), "⌦");
    EXPECT_EQ(KeyNames::functionKeys().size(), 12u);
    const char* names[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    // The codes follow no sequence, so F-key names cannot be worked out from an offset. Each code
    // must be in both tables, and 12 of the 27 special names are these.
    const std::int64_t codes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(KeyNames::functionKeys().count(codes[i]), 1u) << codes[i];
        EXPECT_EQ(KeyNames::special().at(codes[i]), names[i]);
    }
}

} // namespace
