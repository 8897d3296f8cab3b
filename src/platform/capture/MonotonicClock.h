#pragma once

#include <chrono>
#include <cstdint>

namespace capture {

// The one clock every source of a stream is stamped on.
inline int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace capture
