/*
 * Checks the two-way lookup between virtual key codes and X keycodes, and between modifier bits
 * and X modifier masks. The table is first walked for duplicates and round trips; a pair that is
 * wrong but consistent would pass that, so a second test compares literal numbers. The others
 * cover input that must give nothing and modifier bits that must be dropped. The tests share no
 * state and can run in any order.
 */
#include "platform/x11/KeyCodes.h"

#include <gtest/gtest.h>
#include <set>

using namespace x11;

TEST(KeyCodes, TableIsABijection)
{
    std::set<std::int64_t> virtualKeys;
    std::set<std::uint8_t> xKeycodes;
    for (const KeyCodes::Pair& pair : KeyCodes::table()) {
        // The second member of insert's result is false for a value already in the set. EXPECT
        // lets the loop go on, so one run reports every duplicate.
        EXPECT_TRUE(virtualKeys.insert(pair.virtualKey).second) << "virtual key twice: " << pair.virtualKey;
        // Without the cast to int, a uint8_t would be printed as a character.
        EXPECT_TRUE(xKeycodes.insert(pair.xKeycode).second) << "X keycode twice: " << int(pair.xKeycode);
        EXPECT_EQ(KeyCodes::xKeycode(pair.virtualKey), pair.xKeycode);
        EXPECT_EQ(KeyCodes::virtualKey(pair.xKeycode), pair.virtualKey);
        EXPECT_GE(pair.xKeycode, 8) << "X keycodes start at 8";
    }
}

TEST(KeyCodes, KnownKeysMapToTheirXKeycodes)
{
    const struct {
        const char* name;
        std::int64_t virtualKey;
        std::uint8_t xKeycode;
    } cases[] = {
        {"A", 0, 38},
        {"Q", 12, 24},
        {"Y", 16, 29},
        {"Z", 6, 52},
        {"1", 18, 10},
        {"0", 29, 19},
        {"minus", 27, 20},
        {"grave", 50, 49},
        {"Return", 36, 36},
        {"Tab", 48, 23},
        {"Space", 49, 65},
        {"Delete", 51, 22},
        {"Esc", 53, 9},
        {"Forward Delete", 117, 119},
        {"Home", 115, 110},
        {"End", 119, 115},
        {"Page Up", 116, 112},
        {"Page Down", 121, 117},
        {"Left", 123, 113},
        {"Right", 124, 114},
        {"Down", 125, 116},
        {"Up", 126, 111},
        {"F1", 122, 67},
        {"F2", 120, 68},
        {"F3", 99, 69},
        {"F4", 118, 70},
        {"F5", 96, 71},
        {"F6", 97, 72},
        {"F7", 98, 73},
        {"F8", 100, 74},
        {"F9", 101, 75},
        {"F10", 109, 76},
        {"F11", 103, 95},
        {"F12", 111, 96},
        {"Keypad Enter", 76, 104},
        {"Keypad 0", 82, 90},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodes::xKeycode(c.virtualKey), c.xKeycode) << c.name;
        // A's virtual key is 0, so 38 must answer a present 0, which is not the same as no answer.
        EXPECT_EQ(KeyCodes::virtualKey(c.xKeycode), c.virtualKey) << c.name;
    }
}

// Large codes must be compared whole: cut to 8 bits, 70000 would become 112, the X keycode of Page
// Up, and cut to 16 bits, 65536 + 53 would become Esc.
TEST(KeyCodes, ModifierKeysAndUnknownCodesHaveNoMapping)
{
    // Modifier keys are never a shortcut's key: X 37 Control_L, 50 Shift_L, 64 Alt_L,
    // 133 Super_L, 66 Caps Lock.
    for (std::uint32_t xKeycode : {37u, 50u, 64u, 133u, 66u, 0u, 7u, 255u, 70000u})
        EXPECT_EQ(KeyCodes::virtualKey(xKeycode), std::nullopt) << xKeycode;
    // 55 command, 56 shift, 57 caps lock, 58 option, 59 control; 52 has no key; the rest are out of range.
    for (std::int64_t virtualKey : {55, 56, 57, 58, 59, 52, -1, 128, 70000, 65536 + 53})
        EXPECT_EQ(KeyCodes::xKeycode(virtualKey), std::nullopt) << virtualKey;
}

TEST(KeyCodes, ModifierBitsMapToXMasksAndBack)
{
    const struct {
        std::int64_t bits;
        std::uint16_t mask;
    } cases[] = {
        {0, 0},
        {1, 0x04},
        {2, 0x08},
        {4, 0x01},
        {8, 0x40},
        {11, 0x4c},
        {15, 0x4d},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodes::xModifiers(c.bits), c.mask) << c.bits;
        // For example, 11 is 1 + 2 + 8, giving 0x04 | 0x08 | 0x40 = 0x4c, and 0x4c must give 11
        // back.
        EXPECT_EQ(KeyCodes::modifierBits(c.mask), c.bits) << c.bits;
    }
    // Caps Lock (0x02), Num Lock (Mod2 0x10) and AltGr (Mod5 0x80) are not shortcut modifiers.
    EXPECT_EQ(KeyCodes::modifierBits(0x02 | 0x10 | 0x80 | 0x04), 1);
    // Bits beyond the four named ones are not X modifiers.
    EXPECT_EQ(KeyCodes::xModifiers(16 | 4), 0x01);
}
