#pragma once

#include <algorithm>
#include <cmath>

// A rectangle in double precision. The origin and size are kept as given; the accessors read the
// standardised rectangle, so a negative width or height means the same area seen from the other
// corner.
struct Rect {
    struct Point {
        double x = 0;
        double y = 0;
    };
    struct Size {
        double width = 0;
        double height = 0;
    };

    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size)
        : origin(origin)
        , size(size)
    {
    }
    constexpr Rect(double x, double y, double width, double height)
        : origin {x, y}
        , size {width, height}
    {
    }

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double midX() const { return minX() + width() * 0.5; }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midY() const { return minY() + height() * 0.5; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }

    Rect standardized() const { return {minX(), minY(), width(), height()}; }

    // Touching edges count as inside.
    bool contains(const Rect& other) const
    {
        return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY()
            && other.maxY() <= maxY();
    }

    // The area both cover; the null rectangle when they do not overlap (touching edges included).
    Rect intersection(const Rect& other) const
    {
        const double left = std::max(minX(), other.minX());
        const double right = std::min(maxX(), other.maxX());
        const double bottom = std::max(minY(), other.minY());
        const double top = std::min(maxY(), other.maxY());
        if (right <= left || top <= bottom)
            return Rect();
        return Rect(left, bottom, right - left, top - bottom);
    }

    friend bool operator==(const Rect& a, const Rect& b)
    {
        const Rect sa = a.standardized();
        const Rect sb = b.standardized();
        return sa.origin.x == sb.origin.x && sa.origin.y == sb.origin.y && sa.size.width == sb.size.width
            && sa.size.height == sb.size.height;
    }
};
