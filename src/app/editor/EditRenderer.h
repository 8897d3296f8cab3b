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

#include "kit/Codec.h"
#include "kit/EditDecision.h"
#include "platform/media/Composition.h"
#include "platform/media/FilePlacement.h"
#include "platform/media/MovieInfo.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <QImage>
#include <stop_token>
#include <vector>

namespace EditRenderer {

struct Built {
    media::Composition composition;
    std::optional<media::VideoComposition> videoComposition; // only with a crop and a video track
    std::optional<media::AudioMix> audioMix; // only when some audio track's gain is not 1
    int audioTracks = 0;

    friend bool operator==(const Built&, const Built&) = default;
};

// Whole frames a second for a constant-rate render of a video track whose average rate is
// `average`: rounded, 30 when it is unknown or rounds to nothing.
int wholeFrameRate(double average);

// Throws media::MediaError when the movie cannot be read.
Built build(const std::filesystem::path& source, const EditDecision& edit);
// The same from the movie's track facts; reads nothing.
Built layOut(const std::filesystem::path& source, const media::MovieInfo& info, const EditDecision& edit);

struct Thumbnail {
    double time = 0; // the requested source time, at 1/600 s
    QImage image;
};

// Which frame a thumbnail shows: the one shown at its time, or (quicker, for a first look at a
// movie whose key frames lie far apart) the key frame at or before it.
enum class Pictures { exact, keyFrames };

// `count` pictures of the source at the middle of equal slices of it, at most 240 × 240, in
// ascending time. Never fails: what cannot be read is left out (count ≤ 0 or an unreadable
// movie: empty). Exact pictures are decoded on every core at once.
std::vector<Thumbnail> thumbnails(
    const std::filesystem::path& source, int count, Pictures pictures = Pictures::exact);

// Whether exportMovie writes this edit by copying the source's samples, encoding at most a few
// frames at the edges of each clip (media::canCut): only cuts, of a movie whose samples can be
// copied so. exportMovie takes that path exactly then and never falls back to encoding. False
// for a movie that cannot be read.
bool copies(const std::filesystem::path& source, const EditDecision& edit);

// Writes the edit as a new MP4 under the first free name of `to` and returns that name (a name
// taken meanwhile moves the movie on to the next; nothing is ever replaced). Only cuts: the
// samples are copied, frame-exact, and no edit list joins the clips (see copies). Otherwise
// the composition is encoded at its render size with `codec` (H.264 when HEVC cannot be
// encoded) and one AAC track of the mixed sound. `progress` gets the fraction done at most
// every 0.2 s, from this thread. Throws media::MediaError; nothing stays behind on failure, nor
// when `stop` is asked for, which ends the export within a frame (a copy: within 0.2 s).
std::filesystem::path exportMovie(const std::filesystem::path& source, const EditDecision& edit, Codec codec,
    const media::Destination& to, const std::function<void(double)>& progress, std::stop_token stop = {});

// Writes the first 30 s of the edit as a GIF looping forever, 10 frames a second, at most 640
// pixels on its longer side, under the first free name of `to`; returns that name. `progress`
// gets k / n after each of the n planned frames. A frame that cannot be made lengthens the one
// before it. A movie that cannot be read, or a `stop` asked for, throws media::MediaError
// (leaving nothing behind); a file that cannot be written, or no frame at all,
// RecError(nothingRecorded).
std::filesystem::path exportGIF(const std::filesystem::path& source, const EditDecision& edit,
    const media::Destination& to, const std::function<void(double)>& progress, std::stop_token stop = {});

} // namespace EditRenderer
