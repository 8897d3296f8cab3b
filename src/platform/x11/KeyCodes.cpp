#include "platform/x11/KeyCodes.h"

#include <algorithm>
#include <array>
#include <utility>
#include <xcb/xproto.h>

namespace x11 {
namespace KeyCodes {

namespace {

constexpr std::uint8_t kEvdevOffset = 8;

// Virtual key code → evdev code.
constexpr auto kKeys = std::to_array<std::pair<std::int64_t, std::uint8_t>>({
    {0, 30}, // A
    {11, 48}, // B
    {8, 46}, // C
    {2, 32}, // D
    {14, 18}, // E
    {3, 33}, // F
    {5, 34}, // G
    {4, 35}, // H
    {34, 23}, // I
    {38, 36}, // J
    {40, 37}, // K
    {37, 38}, // L
    {46, 50}, // M
    {45, 49}, // N
    {31, 24}, // O
    {35, 25}, // P
    {12, 16}, // Q
    {15, 19}, // R
    {1, 31}, // S
    {17, 20}, // T
    {32, 22}, // U
    {9, 47}, // V
    {13, 17}, // W
    {7, 45}, // X
    {16, 21}, // Y
    {6, 44}, // Z
    {18, 2}, // 1
    {19, 3}, // 2
    {20, 4}, // 3
    {21, 5}, // 4
    {23, 6}, // 5
    {22, 7}, // 6
    {26, 8}, // 7
    {28, 9}, // 8
    {25, 10}, // 9
    {29, 11}, // 0
    {27, 12}, // -
    {24, 13}, // =
    {33, 26}, // [
    {30, 27}, // ]
    {41, 39}, // ;
    {39, 40}, // '
    {50, 41}, // `
    {42, 43}, // backslash
    {43, 51}, // ,
    {47, 52}, // .
    {44, 53}, // /
    {10, 86}, // ISO key beside the left shift
    {36, 28}, // Return
    {48, 15}, // Tab
    {49, 57}, // Space
    {51, 14}, // Delete (backspace)
    {53, 1}, // Esc
    {117, 111}, // Forward Delete
    {114, 110}, // Help (Insert)
    {115, 102}, // Home
    {119, 107}, // End
    {116, 104}, // Page Up
    {121, 109}, // Page Down
    {110, 127}, // Menu
    {123, 105}, // Left
    {124, 106}, // Right
    {125, 108}, // Down
    {126, 103}, // Up
    {122, 59}, // F1
    {120, 60}, // F2
    {99, 61}, // F3
    {118, 62}, // F4
    {96, 63}, // F5
    {97, 64}, // F6
    {98, 65}, // F7
    {100, 66}, // F8
    {101, 67}, // F9
    {109, 68}, // F10
    {103, 87}, // F11
    {111, 88}, // F12
    {105, 183}, // F13
    {107, 184}, // F14
    {113, 185}, // F15
    {106, 186}, // F16
    {64, 187}, // F17
    {79, 188}, // F18
    {80, 189}, // F19
    {90, 190}, // F20
    {82, 82}, // Keypad 0
    {83, 79}, // Keypad 1
    {84, 80}, // Keypad 2
    {85, 81}, // Keypad 3
    {86, 75}, // Keypad 4
    {87, 76}, // Keypad 5
    {88, 77}, // Keypad 6
    {89, 71}, // Keypad 7
    {91, 72}, // Keypad 8
    {92, 73}, // Keypad 9
    {65, 83}, // Keypad .
    {67, 55}, // Keypad *
    {69, 78}, // Keypad +
    {75, 98}, // Keypad /
    {76, 96}, // Keypad Enter
    {78, 74}, // Keypad -
    {81, 117}, // Keypad =
    {72, 115}, // Volume Up
    {73, 114}, // Volume Down
    {74, 113}, // Mute
    {93, 124}, // Yen
    {94, 89}, // Underscore (Ro)
    {95, 95}, // Keypad comma (JIS)
    {102, 123}, // Eisu
    {104, 122}, // Kana
});

constexpr std::array<Pair, kKeys.size()> makeTable()
{
    std::array<Pair, kKeys.size()> pairs {};
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        pairs[i] = {kKeys[i].first, static_cast<std::uint8_t>(kKeys[i].second + kEvdevOffset)};
    return pairs;
}

constexpr std::array<Pair, kKeys.size()> kTable = makeTable();

struct Modifier {
    std::int64_t bit;
    std::uint16_t xMask;
};

constexpr std::array<Modifier, 4> kModifiers {{
    {1, XCB_MOD_MASK_CONTROL},
    {2, XCB_MOD_MASK_1},
    {4, XCB_MOD_MASK_SHIFT},
    {8, XCB_MOD_MASK_4},
}};

template <typename From, typename To>
std::optional<To> lookup(From Pair::*from, To Pair::*to, std::int64_t wanted)
{
    const auto* it
        = std::find_if(kTable.begin(), kTable.end(), [&](const Pair& pair) { return pair.*from == wanted; });
    if (it == kTable.end())
        return std::nullopt;
    return (*it).*to;
}

template <typename From, typename To> To translate(From value, From Modifier::*from, To Modifier::*to)
{
    To result = 0;
    for (const Modifier& modifier : kModifiers) {
        if (value & modifier.*from)
            result |= modifier.*to;
    }
    return result;
}

} // namespace

std::span<const Pair> table()
{
    return kTable;
}

std::optional<std::uint8_t> xKeycode(std::int64_t virtualKey)
{
    return lookup(&Pair::virtualKey, &Pair::xKeycode, virtualKey);
}

std::optional<std::int64_t> virtualKey(std::uint32_t xKeycode)
{
    return lookup(&Pair::xKeycode, &Pair::virtualKey, xKeycode);
}

std::uint16_t xModifiers(std::int64_t modifierBits)
{
    return translate(modifierBits, &Modifier::bit, &Modifier::xMask);
}

std::int64_t modifierBits(std::uint16_t xState)
{
    return translate(xState, &Modifier::xMask, &Modifier::bit);
}

} // namespace KeyCodes
} // namespace x11
