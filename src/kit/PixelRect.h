#pragma once

#include <cstdint>

// A rectangle of whole pixels, measured from the top-left corner of a picture.
struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
