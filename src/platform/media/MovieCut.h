#pragma once

#include "platform/media/FilePlacement.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace media {

// A kept stretch of a movie, in seconds of its time line.
struct Span {
    double start;
    double end;
};

// Whether cut() can copy the movie: an MPEG-4 file whose index lists its samples (not written
// in fragments) and whose video and audio codecs MPEG-4 holds.
bool canCut(const std::filesystem::path& movie);

// Writes the spans of a movie back to back into a new MP4 (index at the front) without
// decoding anything: the samples from the key frame before each span on are copied and an
// edit list shows exactly the frames of the spans, each from the frame shown at its start (a
// span starting inside a frame moves back to that frame's start, keeping its length).
// Audio edits begin and end on the nearest frame of the codec (AAC: within 10.7 ms).
// `progress` receives the fraction copied, at most every 0.2 s, from this thread.
//
// The movie is written under a temporary name in the destination folder and moved to the
// first free name there; on failure nothing is left behind. Returns the movie's name.
// Throws MediaError.
std::filesystem::path cut(const std::filesystem::path& movie, const std::vector<Span>& spans,
    const Destination& destination, const std::function<void(double)>& progress = {});

} // namespace media
