/*
 * Converts between seconds and whole ticks, maps times across a composition's speed change, and
 * looks up tracks and gains. These are plain calculations on the structs, with fallbacks for empty
 * durations and unlisted tracks.
 */
#include "platform/media/Composition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

std::int64_t ticks(double seconds)
{
    const double value = seconds * kTicksPerSecond;
    // Beyond ±2^62 ticks (millions of years) the cast would overflow.
    constexpr double kLimit = 4.6e18;
    // Tested before the clamp, which would let NaN through to llround.
    if (!std::isfinite(value))
        return 0;
    return std::llround(std::clamp(value, -kLimit, kLimit));
}

double secondsOfTicks(std::int64_t value)
{
    return static_cast<double>(value) / kTicksPerSecond;
}

double Composition::outputSeconds(std::int64_t compositionTicks) const
{
    if (unscaledDuration <= 0)
        return secondsOfTicks(compositionTicks);
    // With unscaledDuration 6000 and scaledDuration 3000, 1200 ticks are 2 s of composition and
    // give 1 s of output; compositionSeconds() turns that 1 s back into 2 s.
    return secondsOfTicks(compositionTicks) * static_cast<double>(scaledDuration)
        / static_cast<double>(unscaledDuration);
}

double Composition::compositionSeconds(double output) const
{
    if (scaledDuration <= 0)
        return output;
    return output * static_cast<double>(unscaledDuration) / static_cast<double>(scaledDuration);
}

int Composition::count(MediaType type) const
{
    return static_cast<int>(std::count_if(
        tracks.begin(), tracks.end(), [type](const CompositionTrack& track) { return track.type == type; }));
}

float AudioMix::volume(int track) const
{
    const auto found = std::find_if(
        inputs.begin(), inputs.end(), [track](const AudioMixInput& input) { return input.track == track; });
    // If a track is listed twice, the first entry wins.
    return found == inputs.end() ? 1.0f : found->volume;
}

} // namespace media
