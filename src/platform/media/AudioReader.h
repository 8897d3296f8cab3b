#pragma once

#include <filesystem>
#include <vector>

namespace media {

// The samples of a movie's audio track `track` (per-type index), mixed to mono at
// `sampleRate`, from the movie's start: a track that starts late begins with silence.
// Throws MediaError.
std::vector<float> readAudio(const std::filesystem::path& movie, int track, int sampleRate = 48000);

} // namespace media
