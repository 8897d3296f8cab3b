#pragma once

#include <filesystem>
#include <vector>

namespace media {

// How long each frame of a GIF file is shown, in centiseconds and in file order (0 for a frame
// without a graphic control block). Empty when the file does not read as a GIF to its end.
std::vector<int> gifDelays(const std::filesystem::path& file);

} // namespace media
