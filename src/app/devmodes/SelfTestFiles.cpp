/*
 * Judges the self-test's output by its content: the timing of a GIF, and whether a panel can be
 * seen in a movie. leftOut() takes one frame of the movie and asks shows() about the panels.
 * shows() scales a panel's picture to the frame and compares grey levels, by correlation or, for a
 * flat panel, by mean difference.
 */
#include "app/devmodes/SelfTestFiles.h"

#include "kit/GIFPlan.h"
#include "platform/media/FrameReader.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace SelfTest {

namespace {

// Correlation of grey levels from which a picture counts as the panel's: a screen movie is lossy
// and scaled, but what lay beneath the panel (the desktop, another window) follows it far less.
constexpr double kLikeness = 0.5;
// Grey levels that vary less than this (standard deviation) are flat: they carry no likeness, so a
// flat panel is compared by its mean difference instead.
constexpr double kFlat = 4;
constexpr double kFlatDifference = 16;

} // namespace

bool gifFollowsPlan(const std::vector<int>& delays, double duration)
{
    // GIF delays are whole hundredths of a second: 10 frames a second give 100 / 10 = 10. The
    // count is compared as well, because all_of is true for an empty list.
    const int delay = static_cast<int>(std::lround(100 / kGifFps));
    return delays.size() == GIFPlan::times(duration, kGifFps, kGifSeconds).size()
        && std::all_of(delays.begin(), delays.end(), [delay](int d) { return d == delay; });
}

bool shows(const QImage& frame, QSize display, const PanelPicture& panel)
{
    // Also keeps the divisions by the display's size away from zero.
    if (frame.isNull() || display.isEmpty() || panel.pixels.isNull() || panel.where.isEmpty())
        return false;
    // From display units to frame pixels: a 2880 wide frame of a 1440 wide display gives 2, so a
    // panel at x 100, 300 wide, is looked for at x 200, 600 wide.
    const double sx = static_cast<double>(frame.width()) / display.width();
    const double sy = static_cast<double>(frame.height()) / display.height();
    const QRect target(static_cast<int>(std::lround(panel.where.x() * sx)),
        static_cast<int>(std::lround(panel.where.y() * sy)),
        std::max(1, static_cast<int>(std::lround(panel.where.width() * sx))),
        std::max(1, static_cast<int>(std::lround(panel.where.height() * sy))));
    const QImage own = panel.pixels.convertToFormat(QImage::Format_ARGB32)
                           .scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage seen = frame.convertToFormat(QImage::Format_RGB32);

    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, difference = 0;
    for (int y = 0; y < own.height(); ++y) {
        const int fy = target.y() + y;
        // A panel partly outside the frame is compared by the part inside it.
        if (fy < 0 || fy >= seen.height())
            continue;
        const auto* ownRow = reinterpret_cast<const QRgb*>(own.constScanLine(y));
        const auto* seenRow = reinterpret_cast<const QRgb*>(seen.constScanLine(fy));
        for (int x = 0; x < own.width(); ++x) {
            const int fx = target.x() + x;
            // Pixels that are not fully opaque show some of what lies beneath, so they would
            // distort the comparison.
            if (fx < 0 || fx >= seen.width() || qAlpha(ownRow[x]) != 255)
                continue;
            const double a = qGray(ownRow[x]);
            const double b = qGray(seenRow[fx]);
            n += 1;
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
            difference += std::abs(a - b);
        }
    }
    if (n == 0)
        return false;
    // Mean of the squares minus square of the mean: greys 100 and 120 give 12200 - 12100 = 100, a
    // deviation of 10 and so not flat.
    const double varianceA = saa / n - (sa / n) * (sa / n);
    const double varianceB = sbb / n - (sb / n) * (sb / n);
    if (varianceA < kFlat * kFlat)
        return difference / n < kFlatDifference;
    // A panel with detail cannot be in a flat area, and a variance near zero would make the
    // division below meaningless.
    if (varianceB < kFlat * kFlat)
        return false;
    const double covariance = sab / n - (sa / n) * (sb / n);
    return covariance / std::sqrt(varianceA * varianceB) >= kLikeness;
}

bool leftOut(const std::filesystem::path& movie, double seconds, QSize display,
    const std::vector<PanelPicture>& panels)
{
    const std::optional<QImage> frame = media::frameAt(movie, seconds);
    // A frame that cannot be read gives false, so the panels count as left out only on the
    // evidence of a picture.
    return frame && std::none_of(panels.begin(), panels.end(), [&](const PanelPicture& panel) {
        return shows(*frame, display, panel);
    });
}

} // namespace SelfTest
