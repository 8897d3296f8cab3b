/*
 * Converts between source and output time over the kept clips and edits those clips in place.
 * clipStarts() lays the clips end to end at the current speed; locate() and outputTime() build on
 * it in opposite directions, and split() asks locate() where to cut. The crop functions are static
 * and read nothing of the edit.
 */
#include "kit/EditDecision.h"

#include "kit/Numeric.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A span of exactly minClip must pass although its ends came through floating point
// (10 − 9.9 is 0.09999999999999964).
constexpr double kTolerance = 1e-9;

bool holdsMinimum(double length)
{
    return length >= EditDecision::minClip - kTolerance;
}

// Below 0, or not a number, gives 0; above 1 gives 1.
double clampedFraction(double value)
{
    // The comparison is false for NaN, which therefore takes the 0 branch; std::min alone would
    // let NaN through.
    return value >= 0 ? std::min(value, 1.0) : 0.0;
}

// Origin and length of a crop along one side of the picture, in whole even pixels, the length
// at least 2. An origin on the far edge stays there, so the rectangle may reach past the picture:
// whoever renders it keeps its reads inside the frame.
std::pair<std::int64_t, std::int64_t> cropSpan(double minimum, double length, std::int64_t side)
{
    const auto total = static_cast<double>(side);
    // The origin is rounded first because the room left for the length depends on it. With side
    // 1920, a minimum of 0.333 gives 639.36, then 639, then 638. A minimum of 1 gives origin 1920
    // with no room left, and pixelSide still returns 2.
    const std::int64_t origin = Numeric::evenDown(Numeric::truncated(clampedFraction(minimum) * total));
    const std::int64_t size
        = Numeric::pixelSide(std::min(total - static_cast<double>(origin), length * total));
    return {origin, size};
}

} // namespace

EditDecision::EditDecision(double duration)
    : m_sourceDuration(duration)
    , m_clips {Clip(0, duration)}
{
}

bool EditDecision::setSpeed(double speed)
{
    if (!std::isfinite(speed) || !(speed > 0))
        return false;
    m_speed = speed;
    return true;
}

double EditDecision::volume(int track) const
{
    const auto found = m_volumes.find(track);
    return found == m_volumes.end() ? 1 : found->second;
}

double EditDecision::outputDuration() const
{
    double sum = 0;
    for (const Clip& clip : m_clips)
        sum += clip.duration();
    return sum / m_speed;
}

bool EditDecision::isPassthrough() const
{
    // An entry with gain 1 counts the same as no entry, and an empty map passes.
    return m_speed == 1 && !m_crop && std::all_of(m_volumes.begin(), m_volumes.end(), [](const auto& entry) {
        return entry.second == 1;
    });
}

std::vector<double> EditDecision::clipStarts() const
{
    std::vector<double> starts;
    starts.reserve(m_clips.size());
    double total = 0;
    for (const Clip& clip : m_clips) {
        starts.push_back(total);
        total += clip.duration() / m_speed;
    }
    return starts;
}

EditDecision::Location EditDecision::locate(double output) const
{
    if (m_clips.empty())
        return {0, 0};
    // A negative or NaN time becomes 0, and a time past the end becomes the end.
    const double t = std::min(output >= 0 ? output : 0.0, outputDuration());
    const std::vector<double> starts = clipStarts();
    std::size_t i = 0;
    // The last clip is never stepped past, so the very end of the output lands on its end. With
    // clips 0–4 and 6–10 at speed 2 the starts are 0 and 2, and output 3 gives index 1 and source
    // 2 × (3 − 2) + 6 = 8.
    while (i + 1 < m_clips.size() && t >= starts[i] + m_clips[i].duration() / m_speed)
        ++i;
    const Clip& clip = m_clips[i];
    // The upper bound stops rounding from carrying the source time past the clip.
    return {i, std::min(m_speed * (t - starts[i]) + clip.start, clip.end)};
}

std::optional<double> EditDecision::outputTime(double source) const
{
    const std::vector<double> starts = clipStarts();
    for (std::size_t i = 0; i < m_clips.size(); ++i) {
        const Clip& clip = m_clips[i];
        // Both ends count as inside, and the first match wins. With clips 0–4 and 6–10 at speed 2,
        // source 8 gives 2 + (8 − 6) / 2 = 3, and source 5 gives none.
        if (clip.start <= source && source <= clip.end)
            return starts[i] + (source - clip.start) / m_speed;
    }
    return std::nullopt;
}

bool EditDecision::split(double output)
{
    if (m_clips.empty())
        return false;
    const auto [index, source] = locate(output);
    Clip& clip = m_clips[index];
    if (!holdsMinimum(source - clip.start) || !holdsMinimum(clip.end - source))
        return false;
    // The left part keeps the old id and the right part gets a fresh one. The insertion may
    // reallocate the vector, so `clip` must not be used after it.
    const double oldEnd = clip.end;
    clip.end = source;
    m_clips.insert(m_clips.begin() + static_cast<std::ptrdiff_t>(index) + 1, Clip(source, oldEnd));
    return true;
}

bool EditDecision::deleteClip(const ClipId& id)
{
    // Keeps the list from ever becoming empty.
    if (m_clips.size() < 2)
        return false;
    const auto found
        = std::find_if(m_clips.begin(), m_clips.end(), [&](const Clip& clip) { return clip.id == id; });
    if (found == m_clips.end())
        return false;
    // The gap this leaves is room that trim can later give to the neighbouring clips.
    m_clips.erase(found);
    return true;
}

void EditDecision::trim(const ClipId& id, std::optional<double> start, std::optional<double> end)
{
    const auto found
        = std::find_if(m_clips.begin(), m_clips.end(), [&](const Clip& clip) { return clip.id == id; });
    if (found == m_clips.end())
        return;
    const double prev = found == m_clips.begin() ? 0 : std::prev(found)->end;
    const double next = std::next(found) == m_clips.end() ? m_sourceDuration : std::next(found)->start;
    // Only a source shorter than minClip leaves a clip without room for the minimum.
    if (!holdsMinimum(next - prev))
        return;
    // The outer bounds keep floating-point rounding of the minimum from crossing a neighbour.
    if (start)
        found->start = std::max(prev, std::min(found->end - minClip, std::max(prev, *start)));
    // Measured from the start as just moved, while the start was held against the old end. For a
    // clip 2–5 with room from 0 to 10, trimming to 8 and 3 first gives start 4.9, then end 5.
    if (end)
        found->end = std::min(next, std::max(found->start + minClip, std::min(next, *end)));
}

PixelRect EditDecision::cropPixels(const Rect& crop, PixelSize video)
{
    const auto [x, width] = cropSpan(crop.minX(), crop.width(), video.width);
    const auto [y, height] = cropSpan(crop.minY(), crop.height(), video.height);
    return {x, y, width, height};
}

Rect EditDecision::centeredCrop(double aspect, PixelSize video)
{
    // A zero height gives infinity or NaN here, which the check below turns into the full picture.
    const double ratio = static_cast<double>(video.width) / static_cast<double>(video.height);
    const auto usable = [](double value) { return std::isfinite(value) && value > 0; };
    if (!usable(ratio) || !usable(aspect))
        return {0, 0, 1, 1};
    // The picture is narrower than the wanted shape, so the full width stays and the height is
    // cut. The other case cuts the width: 1920 × 1080 at aspect 1 gives width 0.5625 and x
    // 0.21875.
    if (ratio < aspect)
        return {0, (1 - ratio / aspect) * 0.5, 1, ratio / aspect};
    return {(1 - aspect / ratio) * 0.5, 0, aspect / ratio, 1};
}
