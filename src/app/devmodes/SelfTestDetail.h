#pragma once

#include "kit/PixelSize.h"
#include "kit/Rect.h"

#include <optional>
#include <QString>
#include <vector>

// The texts of values in the details of failed checks.
namespace SelfTestDetail {

// The shortest text that reads back as the same double, always with a fractional part: 2.0, 1.5.
QString real(double value);
// [1.0, 0.6, 1.0]
QString list(const std::vector<double>& values);
// PixelSize(width: 1920, height: 1080)
QString size(const PixelSize& size);
// Optional(PixelSize(width: 1920, height: 1080)), or nil when nothing was measured.
QString size(const std::optional<PixelSize>& size);
// (0.0, 25.0, 1440.0, 875.0)
QString rect(const Rect& rect);

} // namespace SelfTestDetail
