#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace x11 {

// Shortcuts are kept in virtual key codes, the numbering of the Apple keyboard
// (Esc 53, F12 111, A 0), so stored shortcuts and their names stay the same on
// every system. These functions translate them to and from X keycodes (the
// kernel's evdev code + 8) and the modifier bits (control 1, option 2, shift 4,
// command 8) to and from X modifier masks.
namespace KeyCodes {

struct Pair {
    std::int64_t virtualKey;
    std::uint8_t xKeycode;
};

// Every key that can carry a shortcut, one row per physical key. Modifier and
// lock keys are left out: they are never a shortcut's key.
std::span<const Pair> table();

std::optional<std::uint8_t> xKeycode(std::int64_t virtualKey);
std::optional<std::int64_t> virtualKey(std::uint32_t xKeycode);

// control → Control, option → Mod1 (Alt), shift → Shift, command → Mod4 (Super).
std::uint16_t xModifiers(std::int64_t modifierBits);
// The inverse; other X modifiers (Caps Lock, Num Lock, AltGr) are ignored.
std::int64_t modifierBits(std::uint16_t xState);

} // namespace KeyCodes
} // namespace x11
