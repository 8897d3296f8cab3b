#include "kit/ClipId.h"

#include <cstdio>
#include <cstring>
#include <random>

ClipId ClipId::fresh()
{
    // One device per thread: opening it for every clip would cost a system call each time.
    thread_local std::random_device device;
    std::array<std::uint8_t, 16> bytes;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        std::memcpy(&bytes[i], &word, 4);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return ClipId(bytes);
}

std::string ClipId::toString() const
{
    std::string text;
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", m_bytes[i]);
        text += pair;
    }
    return text;
}

std::size_t ClipId::hash() const
{
    std::uint64_t high;
    std::uint64_t low;
    std::memcpy(&high, m_bytes.data(), 8);
    std::memcpy(&low, m_bytes.data() + 8, 8);
    // The bytes are random already; mixing the halves is enough.
    return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ull));
}
