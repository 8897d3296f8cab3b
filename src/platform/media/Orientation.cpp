#include "platform/media/Orientation.h"

#include <cmath>
#include <optional>

namespace media {

namespace {

// -1, 0 or 1 when `value` is within rounding of one of them.
std::optional<int> unit(double value)
{
    const double rounded = std::round(value);
    if (std::abs(value - rounded) > 0.01 || std::abs(rounded) > 1)
        return std::nullopt;
    return static_cast<int>(rounded);
}

} // namespace

QTransform orientation(const AVStream* stream)
{
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return {};
    // (x', y') = (a·x + c·y, b·x + d·y) in 16.16 fixed point, y pointing down, as QTransform maps.
    const auto a = unit(matrix[0] / 65536.0);
    const auto b = unit(matrix[1] / 65536.0);
    const auto c = unit(matrix[3] / 65536.0);
    const auto d = unit(matrix[4] / 65536.0);
    if (!a || !b || !c || !d || std::abs(*a * *d - *b * *c) != 1 || (*a != 0) == (*b != 0))
        return {};
    return QTransform(*a, *b, *c, *d, 0, 0);
}

int rotationDegrees(const QTransform& orientation)
{
    const int degrees
        = static_cast<int>(std::lround(std::atan2(orientation.m12(), orientation.m11()) * 180 / M_PI));
    return (degrees + 360) % 360;
}

} // namespace media
