#pragma once

namespace media {

// The kinds of file the media layer reads. Each opens with its own demuxer only, so a file
// cannot make FFmpeg pick another format (a playlist, a concat script) by its content.
enum class Container {
    movie, // MPEG-4 / QuickTime
    gif,
};

} // namespace media
