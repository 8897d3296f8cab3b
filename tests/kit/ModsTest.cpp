/*
 * Checks the modifier set, a wrapper around an integer of bits: its glyph text, its test for being
 * usable as a shortcut, and its set operations. Bits without a name are kept in the raw value but
 * have no effect on the text or the shortcut test.
 */
#include "kit/Mods.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

struct ModsCase {
    std::int64_t raw;
    const char* symbols;
    bool isShortcut;
};

TEST(Mods, SymbolsFollowTheFixedOrderAndShiftAloneIsNoShortcut)
{
    // A shortcut needs control, option or command, so 4, which is shift, is not enough, and 20 =
    // 16 + 4 is no better. −1 has all bits set and therefore shows all four glyphs.
    const ModsCase cases[] = {
        {0, "", false},
        {4, "⇧", false},
        {15, "⌃⌥⇧⌘", true},
        {9, "⌃⌘", true},
        {2, "⌥", true},
        {16, "", false}, // an unnamed bit
        {20, "⇧", false}, // shift and an unnamed bit
        {-1, "⌃⌥⇧⌘", true},
    };
    for (const auto& c : cases) {
        const Mods mods(c.raw);
        EXPECT_EQ(mods.symbols(), c.symbols) << c.raw;
        EXPECT_EQ(mods.isShortcut(), c.isShortcut) << c.raw;
        EXPECT_EQ(mods.rawValue(), c.raw);
    }
}

TEST(Mods, OrderOfInsertionDoesNotChangeTheSymbols)
{
    Mods added;
    added.insert(Mods::command);
    added.insert(Mods::shift);
    added.insert(Mods::control);
    EXPECT_EQ(added.symbols(), "⌃⇧⌘");
    EXPECT_EQ(added, Mods::control | Mods::shift | Mods::command);
}

TEST(Mods, SetOperationsWorkOnTheBits)
{
    Mods mods = Mods::control | Mods::option;
    EXPECT_TRUE(mods.contains(Mods::option));
    // Asking for several modifiers means all of them: option is present, shift is not.
    EXPECT_FALSE(mods.contains(Mods::option | Mods::shift));
    EXPECT_TRUE(Mods::control.isSubset(mods));
    EXPECT_TRUE(mods.isDisjoint(Mods::shift | Mods::command));
    EXPECT_EQ((mods & Mods::option), Mods::option);
    EXPECT_EQ((mods ^ Mods::option), Mods::control);
    mods.remove(Mods::control);
    EXPECT_EQ(mods, Mods::option);
    EXPECT_TRUE(Mods().isEmpty());
    // Mods(4) equals shift and must hash alike, which leaves two entries out of three.
    const std::unordered_set<Mods> set {Mods::shift, Mods(4), Mods::command};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
