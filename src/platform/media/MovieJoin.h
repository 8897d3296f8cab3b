#pragma once

#include "platform/media/FilePlacement.h"

#include <filesystem>
#include <vector>

namespace media {

// Joins movies back to back into one new MP4 (index at the front) without re-encoding.
// Tracks are matched by media type and per-type index: the first video track of every part
// goes to one track, the first audio track to another, the second audio track (where a part
// has one) to a third, in the order they are first met; a track a part lacks stays empty
// for that part's stretch. Each part starts where the one before it ends (its stated
// length). Parts whose codec settings differ (size, codec, encoder headers) cannot share a
// track and fail with MediaError.
//
// The movie is written under a temporary name in the destination folder and moved to the
// first free name there; on failure nothing is left behind. Returns the movie's name.
std::filesystem::path join(const std::vector<std::filesystem::path>& parts, const Destination& destination);

} // namespace media
