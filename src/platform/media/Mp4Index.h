#pragma once

// Internal to the media layer: the index (moov) of a non-fragmented MPEG-4 file, read and
// rewritten without FFmpeg, for what its muxer cannot be told: the edit lists to write, exact
// to the tick of each track.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace media::mp4 {

// A file open for reading at any offset.
class ReadFile {
public:
    // Throws MediaError.
    explicit ReadFile(const std::filesystem::path& path);
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    ~ReadFile();

    uint64_t size() const { return m_size; }
    // “name”, for messages.
    const std::string& name() const { return m_name; }

    // Exactly `size` bytes from `offset` on, or MediaError.
    void read(uint64_t offset, void* data, size_t size) const;
    std::vector<uint8_t> read(uint64_t offset, uint64_t size) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    std::string m_name;
};

// One stored sample, times in its track's time scale.
struct Sample {
    int64_t dts = 0;
    int64_t cts = 0; // composition (presentation) time of the media, before any edit list
    int64_t duration = 0;
    uint64_t offset = 0; // in the file
    uint32_t size = 0;
    bool key = false;
};

// One entry of an edit list: `duration` ticks of the track's time scale showing the media
// from `mediaTime` on, or, with mediaTime -1, nothing.
struct Edit {
    int64_t mediaTime = -1;
    int64_t duration = 0;

    bool empty() const { return mediaTime < 0; }
};

struct Track {
    uint32_t id = 0;
    uint32_t timescale = 0;
    std::string handler; // "vide", "soun", …
    // The track's presentation as stored; a track without an edit list shows all its media
    // from time 0 on.
    std::vector<Edit> edits;
    std::vector<Sample> samples; // in decode order
};

struct Movie {
    uint32_t timescale = 0;
    std::vector<Track> tracks; // in file order
};

// Reads the index of `file`. Throws MediaError when it is not an MPEG-4 file with one
// index that lists its samples (a fragmented file lists none).
Movie readMovie(const std::filesystem::path& file);

// Writes `file`, a movie as FFmpeg's muxer left it (index at the end), to the descriptor
// `fd` with the index at the front, the edit lists replaced by `edits` (one list per track,
// in file order) and the movie's time scale made one in which every edit is exact. `target`
// names the file in messages; `copied` hears of each run of bytes copied. Throws MediaError (or
// what `copied` throws).
void writeWithEdits(const std::filesystem::path& file, const std::vector<std::vector<Edit>>& edits, int fd,
    const std::filesystem::path& target, const std::function<void(uint64_t)>& copied = {});

} // namespace media::mp4
