#pragma once

#include <filesystem>
#include <optional>
#include <QImage>
#include <vector>

// One saved movie.
struct Recording {
    std::filesystem::path url;
    double duration = 0; // seconds, as read back from the saved file
    std::optional<QImage> poster; // at most 640 x 640 pixels
    std::vector<double> partDurations; // every kept part, in recording order
};
