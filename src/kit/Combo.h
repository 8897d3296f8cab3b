#pragma once

#include "kit/Mods.h"

#include <cstdint>
#include <string>
#include <string_view>

// A shortcut: a virtual key code with its modifiers. Stored as {"keyCode": …, "mods": …}.
struct Combo {
    std::int64_t keyCode = 0;
    Mods mods;

    friend bool operator==(const Combo&, const Combo&) = default;

    // Compact JSON text.
    std::string encode() const;
    // Both keys are required; throws StoredRecordError otherwise.
    static Combo decode(std::string_view json);
};
