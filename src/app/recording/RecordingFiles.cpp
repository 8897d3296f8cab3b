#include "app/recording/RecordingFiles.h"

#include "app/recording/RecError.h"
#include "kit/RecordingName.h"
#include "platform/media/FilePlacement.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieInfo.h"
#include "platform/media/MovieJoin.h"

#include <cmath>
#include <numeric>

namespace fs = std::filesystem;

namespace {

constexpr int kPosterSide = 640;
constexpr double kPosterTimescale = 600;

struct Part {
    fs::path file;
    double duration = 0;
};

bool holdsBytes(const fs::path& file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return !error && size >= 1;
}

// A part of which no track decodes (a writer that died in its header, a damaged
// file) holds nothing the user could watch. Dropping it keeps the parts around
// it, where failing would lose the whole recording. A part with one broken
// track still holds the others.
std::optional<Part> measured(const fs::path& file)
{
    if (!holdsBytes(file))
        return std::nullopt;
    try {
        const media::MovieInfo info = media::probe(file);
        if (!info.anyTrackDecodes())
            return std::nullopt;
        return Part {file, info.duration};
    } catch (const media::MediaError&) {
        return std::nullopt;
    }
}

std::string shownName(const fs::path& folder)
{
    return (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
}

void createFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw media::systemError("Can’t create the folder “" + shownName(folder) + "”", error.value());
}

} // namespace

namespace RecordingFiles {

Recording save(
    const std::vector<fs::path>& segments, const fs::path& folder, std::chrono::system_clock::time_point date)
{
    std::vector<Part> parts;
    for (const fs::path& segment : segments) {
        if (std::optional<Part> part = measured(segment))
            parts.push_back(*part);
    }
    if (parts.empty())
        throw RecError(RecError::nothingRecorded);

    Recording recording;
    std::vector<fs::path> files;
    for (const Part& part : parts) {
        recording.partDurations.push_back(part.duration);
        files.push_back(part.file);
    }

    const media::Destination destination {folder, RecordingName::base(date), "mp4"};
    try {
        createFolder(folder);
        // Even a single part is copied through the joiner: parts are fragmented, and
        // the saved movie is a plain MP4 with its index at the front.
        recording.url = media::join(files, destination);
    } catch (const media::MediaError& error) {
        // The movie is named as the user would have found it, never by the file it was
        // written to first; and the parts stay, where the user can save them by hand.
        throw media::MediaError("Can’t save “" + destination.base + ".mp4” in “" + shownName(folder)
            + "”: " + error.reason() + ". The recording’s parts are kept in “"
            + files.front().parent_path().string() + "”.");
    }
    for (const fs::path& file : files) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }

    // The movie is saved and the parts are gone: a length that cannot be read
    // back must not turn the save into a failure, so the parts' sum stands in.
    try {
        recording.duration = media::probe(recording.url).duration;
    } catch (const media::MediaError&) {
        recording.duration
            = std::accumulate(recording.partDurations.begin(), recording.partDurations.end(), 0.0);
    }
    recording.poster = poster(recording.url, recording.duration);
    return recording;
}

std::optional<QImage> poster(const fs::path& movie, double duration)
{
    double time = RecordingName::posterTime(duration);
    if (std::isnan(time))
        time = 0.5;
    time = std::max(0.0, std::round(time * kPosterTimescale) / kPosterTimescale);
    return media::frameAt(movie, time, QSize(kPosterSide, kPosterSide));
}

} // namespace RecordingFiles
