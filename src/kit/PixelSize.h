/*
 * A width and height in whole pixels, zero by default and compared side by side.
 */
#pragma once

#include <cstdint>

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
