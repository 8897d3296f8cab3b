#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// A random 128-bit identifier (a version 4 UUID) naming one clip in lists and selections.
class ClipId {
public:
    static ClipId fresh();

    // The usual 8-4-4-4-12 hexadecimal form, for logs and test output.
    std::string toString() const;
    std::size_t hash() const;

    friend bool operator==(const ClipId&, const ClipId&) = default;

private:
    explicit ClipId(const std::array<std::uint8_t, 16>& bytes)
        : m_bytes(bytes)
    {
    }

    std::array<std::uint8_t, 16> m_bytes;
};

template <> struct std::hash<ClipId> {
    std::size_t operator()(const ClipId& id) const noexcept { return id.hash(); }
};
