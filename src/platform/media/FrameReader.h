#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <QImage>
#include <QSize>

namespace media {

// Pictures of a movie's first video track, one open file for many of them (thumbnails).
// Not thread-safe: one reader per thread.
class FrameReader {
public:
    // Throws MediaError when the file is not a movie or has no video track it can decode.
    explicit FrameReader(const std::filesystem::path& movie);
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    ~FrameReader();

    // The track's size as shown, rotation applied.
    QSize displaySize() const;

    // The first frame shown at or after `seconds` (the last one when that is past the end),
    // turned upright as its display matrix says and scaled down, keeping its aspect, to fit
    // `box` (never scaled up; an empty box keeps the display size). Format_RGB32.
    // None when no frame there decodes.
    std::optional<QImage> frameAt(double seconds, QSize box = QSize());

private:
    struct State;
    std::unique_ptr<State> m;
};

// One frame as FrameReader::frameAt gives it; none on any failure.
std::optional<QImage> frameAt(const std::filesystem::path& movie, double seconds, QSize box = QSize());

} // namespace media
