#pragma once

#include "platform/media/Container.h"

#include <cstdint>
#include <filesystem>
#include <QSize>
#include <string>
#include <vector>

namespace media {

enum class MediaType { video, audio, other };

struct TrackInfo {
    MediaType type = MediaType::other;
    int index = 0; // among the movie's tracks of the same type: 0, 1, …
    std::string codec; // FFmpeg's codec name: "h264", "hevc", "aac", "gif"
    std::string codecTag; // the sample entry's four characters: "avc1", "hvc1", "mp4a"; empty if none
    std::vector<std::uint8_t> extradata; // avcC/hvcC, AAC AudioSpecificConfig
    double start = 0; // seconds on the movie's time line
    double duration = 0; // seconds; 0 when unknown
    std::int64_t frameCount = -1; // video frames, audio packets or GIF images; -1 when unknown

    // video
    QSize size; // coded pixels, before rotation; the decoder's when a frame decodes
    int rotation = 0; // clockwise degrees to display it upright: 0, 90, 180, 270
    bool mirrored = false;
    std::string pixelFormat; // "yuv420p"; empty until a frame decodes
    double frameRate = 0; // average frames a second; 0 when unknown

    // audio
    int sampleRate = 0;
    int channels = 0;

    bool decodes = false; // its first frame decodes

    // The size the track is shown at: `size` turned by `rotation`.
    QSize displaySize() const;
};

struct MovieInfo {
    // Seconds, edit lists applied; else the end of the longest track. For a movie cut short, only
    // as far as every track can be read.
    double duration = 0;
    // The file ends before samples its index lists (an interrupted copy): the tracks' lengths and
    // counts, and the duration, are those of the samples inside the file.
    bool cutShort = false;
    std::vector<TrackInfo> tracks; // in file order
    // The first frames of every video and audio track that has samples decode, and there
    // is at least one.
    bool playable = false;

    // Some video or audio track decodes: the movie shows something, even if another track
    // is broken.
    bool anyTrackDecodes() const;
    int count(MediaType type) const;
    // The track of that type and per-type index, or null.
    const TrackInfo* track(MediaType type, int index = 0) const;
    // The first video track's coded size, before rotation; empty without video.
    QSize videoSize() const;
};

// Reads a movie's header, measures it where the header does not say (a fragmented part cut
// short) or where the file ends before its index does, and decodes the first frames of each track. Throws
// MediaError when the file is not such a movie. For a GIF, frameCount is its number of images. With
// `decodeFrames` false no frame is decoded (`decodes` and `playable` stay false): only the header is read,
// and the packets where it does not tell the lengths.
MovieInfo probe(
    const std::filesystem::path& path, Container container = Container::movie, bool decodeFrames = true);

} // namespace media
