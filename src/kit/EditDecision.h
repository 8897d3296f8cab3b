#pragma once

#include "kit/Clip.h"
#include "kit/ClipId.h"
#include "kit/PixelRect.h"
#include "kit/PixelSize.h"
#include "kit/Rect.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

// The non-destructive edit of one recording: which spans of the source are kept and in which
// order, how fast the result plays, its crop and the gain of each audio track. Source times are
// positions in the source movie; output times are positions in the result, where the clips follow
// one another without gaps at `speed`.
//
// The clips are never empty, ascend without overlapping, and each clip that split or trim touch
// keeps at least minClip seconds between its neighbours (the previous end or 0, the next start or
// sourceDuration).
class EditDecision {
public:
    // The shortest clip that split and trim leave.
    static constexpr double minClip = 0.1;
    // The speeds the editor offers, in menu order.
    static constexpr std::array<double, 8> speeds {0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};

    struct Location {
        std::size_t index;
        double source;

        friend bool operator==(const Location&, const Location&) = default;
    };

    // One clip over the whole source, speed 1, no crop, no gains.
    explicit EditDecision(double duration);

    double sourceDuration() const { return m_sourceDuration; }
    const std::vector<Clip>& clips() const { return m_clips; }

    double speed() const { return m_speed; }
    // Every time is divided by the speed, so only finite values above 0 are taken.
    bool setSpeed(double speed);

    // Normalised to the picture: fractions of its width and height, origin at the top left, y
    // growing downwards. None means no crop.
    const std::optional<Rect>& crop() const { return m_crop; }
    void setCrop(const std::optional<Rect>& crop) { m_crop = crop; }

    // Gain per audio track, keyed by the track's position among the source's audio tracks.
    const std::map<int, double>& volumes() const { return m_volumes; }
    void setVolume(int track, double gain) { m_volumes[track] = gain; }
    // 1 for a track without an entry.
    double volume(int track) const;

    double outputDuration() const;
    // Whether the kept spans can be copied without encoding again; the cuts do not matter.
    bool isPassthrough() const;
    // The output time at which each clip begins.
    std::vector<double> clipStarts() const;

    // The clip and source time shown at an output time, clamped to the output. A time on the
    // boundary of two clips belongs to the later one.
    Location locate(double output) const;
    // None when no clip keeps that source time; a shared edge is answered by the earlier clip.
    std::optional<double> outputTime(double source) const;

    // Splits the clip under the output time in two; false when either part would be shorter than
    // minClip.
    bool split(double output);
    // False, and nothing changes, for the last remaining clip or an unknown id.
    bool deleteClip(const ClipId& id);
    // Moves a clip's start and then its end, held between its neighbours with minClip between
    // them. A clip whose neighbours leave less than minClip of room is left alone.
    void trim(const ClipId& id, std::optional<double> start, std::optional<double> end);

    // The crop in whole, even pixels, at least 2 on each side. An origin on the far edge stays
    // there, so the rectangle can reach past the picture; renderers keep their reads inside it.
    static PixelRect cropPixels(const Rect& crop, PixelSize video);
    // The largest centred normalised crop of a width-to-height ratio.
    static Rect centeredCrop(double aspect, PixelSize video);

    friend bool operator==(const EditDecision&, const EditDecision&) = default;

private:
    double m_sourceDuration;
    std::vector<Clip> m_clips;
    double m_speed = 1;
    std::optional<Rect> m_crop;
    std::map<int, double> m_volumes;
};
