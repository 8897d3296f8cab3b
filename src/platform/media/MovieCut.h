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

// Whether cut() can write these spans of a movie: an MPEG-4 file whose index lists its samples
// (not written in fragments), whose video and audio codecs MPEG-4 holds, and where every span
// that starts between key frames, or ends where B-frames shown in it refer to later pictures,
// has H.264 video that libx264 can continue (its profile, level and pixel format; key frames
// that start afresh, closed groups of pictures). Encodes nothing but opens the encoder once
// when needed.
bool canCut(const std::filesystem::path& movie, const std::vector<Span>& spans);

// Writes the spans of a movie back to back into a new MP4 (index at the front) that holds
// exactly the frames of the spans, each from the frame shown at its start (a span starting
// inside a frame moves back to that frame's start, keeping its length), and needs one edit per
// track only, hiding the decoders' priming and reordering: so every player shows the same, and
// nothing that was cut is left in the file. The samples from each span's first key frame on
// are copied, as far as they show nothing after the span; the frames before (decoded from the
// key frame before the span) and after that are encoded anew ("bridges"), with parameter sets
// of their own in the same decoder configuration.
// Audio frames are copied back to back, each span's starting at the frame boundary nearest its
// start and ending nearest where it ends in the output (AAC: the sound is within 10.7 ms of
// the pictures at every join).
// `progress` receives the fraction done, at most every 0.2 s, from this thread.
//
// The movie is written under a temporary name in the destination folder and moved to the
// first free name there; on failure nothing is left behind. Returns the movie's name.
// Throws MediaError, also where canCut() is false.
std::filesystem::path cut(const std::filesystem::path& movie, const std::vector<Span>& spans,
    const Destination& destination, const std::function<void(double)>& progress = {});

// Whether every video sample of `copy` but the bridges' is one of `source`'s own samples, byte
// for byte: what cut() promises. Throws MediaError when either cannot be read.
bool keepsSamplesOf(const std::filesystem::path& copy, const std::filesystem::path& source);

} // namespace media
