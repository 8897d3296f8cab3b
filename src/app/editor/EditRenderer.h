#pragma once

// The editor's renderer: turns an EditDecision on a source movie into a composition (build)
// that the player, the exports and the GIF frames read through media::CompositionReader, and
// samples a source for the filmstrip (thumbnails).
//
//   const EditRenderer::Built built = EditRenderer::build(movie, edit);   // any thread
//   media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
//
// build only reads the movie's header; layOut is the same from track facts, for tests.
// Both are stateless and may run on any thread at once.

#include "kit/EditDecision.h"
#include "platform/media/Composition.h"
#include "platform/media/MovieInfo.h"

#include <filesystem>
#include <optional>
#include <QImage>
#include <vector>

namespace EditRenderer {

struct Built {
    media::Composition composition;
    std::optional<media::VideoComposition> videoComposition; // only with a crop and a video track
    std::optional<media::AudioMix> audioMix; // only when some audio track's gain is not 1
    int audioTracks = 0;

    friend bool operator==(const Built&, const Built&) = default;
};

// Throws media::MediaError when the movie cannot be read.
Built build(const std::filesystem::path& source, const EditDecision& edit);
// The same from the movie's track facts; reads nothing.
Built layOut(const std::filesystem::path& source, const media::MovieInfo& info, const EditDecision& edit);

struct Thumbnail {
    double time = 0; // the requested source time, at 1/600 s
    QImage image;
};

// `count` pictures of the source at the middle of equal slices of it, at most 240 × 240, in
// ascending time; key frames near each time may answer. Never fails: what cannot be read is
// left out (count ≤ 0 or an unreadable movie: empty).
std::vector<Thumbnail> thumbnails(const std::filesystem::path& source, int count);

} // namespace EditRenderer
