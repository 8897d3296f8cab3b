#pragma once

// What an edited movie is made of, as plain data: spans of a source movie's tracks laid out on
// an output time line, an optional crop and per-track gains. Nothing here reads a file;
// CompositionReader turns it into pictures and sound. Times are whole ticks of 1/600 s, so a
// layout can be compared exactly in tests.

#include "platform/media/MovieInfo.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <QPoint>
#include <QSize>
#include <vector>

namespace media {

// Ticks of 1/600 s.
constexpr std::int64_t kTicksPerSecond = 600;

// Seconds to ticks, rounded half away from zero; non-finite values give 0.
std::int64_t ticks(double seconds);
double secondsOfTicks(std::int64_t ticks);

// One span of a source track placed on the composition's time line (before the speed).
struct Segment {
    std::int64_t sourceStart = 0; // ticks on the source's time line
    std::int64_t duration = 0; // ticks
    std::int64_t start = 0; // ticks on the composition's time line

    friend bool operator==(const Segment&, const Segment&) = default;
};

struct CompositionTrack {
    MediaType type = MediaType::other;
    int sourceIndex = 0; // the source track, by its place among the source's tracks of its type
    int rotation = 0; // clockwise degrees the source shows it turned by
    bool mirrored = false;
    std::vector<Segment> segments; // ascending, not overlapping; gaps between them are empty

    friend bool operator==(const CompositionTrack&, const CompositionTrack&) = default;
};

struct Composition {
    std::filesystem::path source;
    std::vector<CompositionTrack> tracks; // video tracks first, then audio, in source order
    std::int64_t unscaledDuration = 0; // ticks: the sum of the kept spans
    // Ticks after the speed: unscaledDuration / speed. Output time = composition time ×
    // scaledDuration / unscaledDuration, the same ratio for every track.
    std::int64_t scaledDuration = 0;

    double duration() const { return secondsOfTicks(scaledDuration); }
    // Output seconds for composition ticks, and back.
    double outputSeconds(std::int64_t compositionTicks) const;
    double compositionSeconds(double outputSeconds) const;
    int count(MediaType type) const;

    friend bool operator==(const Composition&, const Composition&) = default;
};

// Renders the first video track cropped: the source's picture as shown (turned upright) moved by
// `translation` into a `renderSize` picture, at a constant frame rate.
struct VideoComposition {
    QSize renderSize;
    QPoint translation; // (−x, −y) of the crop's origin in pixels of the picture as shown
    int frameRate = 30; // frames a second; one frame lasts 1/frameRate
    std::int64_t instructionStart = 0; // ticks of output time the crop covers
    std::int64_t instructionDuration = 0;
    int track = 0; // the composition track it renders

    friend bool operator==(const VideoComposition&, const VideoComposition&) = default;
};

struct AudioMixInput {
    int track = 0; // composition track
    float volume = 1;

    friend bool operator==(const AudioMixInput&, const AudioMixInput&) = default;
};

// Constant gains; tracks without an input play at 1.
struct AudioMix {
    std::vector<AudioMixInput> inputs;

    float volume(int track) const;

    friend bool operator==(const AudioMix&, const AudioMix&) = default;
};

} // namespace media
