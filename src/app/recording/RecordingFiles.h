#pragma once

#include "app/recording/Recording.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <QImage>
#include <vector>

// Turns the part files of a recording into the one saved movie. Every function
// blocks on file and media work: call them off the GUI thread. They keep no
// state and may run concurrently.
namespace RecordingFiles {

// Keeps the parts of which some track decodes (parts that are empty or cannot be
// read are left where they are), joins them without re-encoding (media::join;
// a single part too, so that the movie has its index at the front) into
// `folder` (created when missing) under the first free
// RecordingName of `date`, and reads back the saved movie's length and poster.
// Throws RecError::nothingRecorded when no part holds anything, or
// media::MediaError; on failure every part stays and no file is left in
// `folder`, and no existing file is ever replaced.
Recording save(const std::vector<std::filesystem::path>& segments, const std::filesystem::path& folder,
    std::chrono::system_clock::time_point date);

// A still of the movie at RecordingName::posterTime, at most 640 x 640 pixels;
// none when no frame there decodes.
std::optional<QImage> poster(const std::filesystem::path& movie, double duration);

} // namespace RecordingFiles
