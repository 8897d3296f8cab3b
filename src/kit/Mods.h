#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The modifier keys of a shortcut as a bit set. Bits other than the four named ones are kept as
// they are.
class Mods {
public:
    static const Mods control;
    static const Mods option;
    static const Mods shift;
    static const Mods command;

    constexpr Mods() = default;
    constexpr explicit Mods(std::int64_t rawValue)
        : m_rawValue(rawValue)
    {
    }

    constexpr std::int64_t rawValue() const { return m_rawValue; }
    constexpr bool isEmpty() const { return m_rawValue == 0; }
    constexpr bool contains(Mods other) const { return (m_rawValue & other.m_rawValue) == other.m_rawValue; }
    constexpr bool isSubset(Mods of) const { return of.contains(*this); }
    constexpr bool isDisjoint(Mods with) const { return (m_rawValue & with.m_rawValue) == 0; }
    constexpr void insert(Mods other) { m_rawValue |= other.m_rawValue; }
    constexpr void remove(Mods other) { m_rawValue &= ~other.m_rawValue; }

    // The glyphs of the contained flags, always in the order ⌃⌥⇧⌘.
    std::string symbols() const;
    // Control, option or command makes a shortcut; shift alone does not.
    constexpr bool isShortcut() const;

    friend constexpr Mods operator|(Mods a, Mods b) { return Mods(a.m_rawValue | b.m_rawValue); }
    friend constexpr Mods operator&(Mods a, Mods b) { return Mods(a.m_rawValue & b.m_rawValue); }
    friend constexpr Mods operator^(Mods a, Mods b) { return Mods(a.m_rawValue ^ b.m_rawValue); }
    friend constexpr bool operator==(Mods, Mods) = default;

private:
    std::int64_t m_rawValue = 0;
};

inline constexpr Mods Mods::control {1};
inline constexpr Mods Mods::option {2};
inline constexpr Mods Mods::shift {4};
inline constexpr Mods Mods::command {8};

constexpr bool Mods::isShortcut() const
{
    return !isDisjoint(control | option | command);
}

template <> struct std::hash<Mods> {
    std::size_t operator()(Mods mods) const noexcept { return std::hash<std::int64_t> {}(mods.rawValue()); }
};
