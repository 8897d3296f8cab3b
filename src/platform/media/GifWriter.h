#pragma once

#include <filesystem>
#include <memory>
#include <QImage>

namespace media {

// An animated GIF that loops forever, written frame by frame into an open file. Each frame is
// quantised to its own palette of at most 256 colours; from the second frame on only
// the rectangle that changed is stored, the pixels in it that stay within a small error of what
// the frames before show transparent (the error in proportion to the pixel's level). A
// frame is held back until the next one comes, so a frame that could not be made can still
// lengthen the one before it; the frame before it is written to the file while the next is
// quantised.
class GifWriter {
public:
    // Writes to `fd`, which stays open and the caller's; `target` names the file in messages.
    GifWriter(int fd, std::filesystem::path target);
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();

    // Adds a frame shown for `centiseconds`; every frame has the first one's size (others are
    // scaled to it). Throws MediaError when the file cannot be written.
    void add(const QImage& image, int centiseconds);
    // Shows the last frame added `centiseconds` longer; before the first frame, the first one.
    void extend(int centiseconds);
    int frames() const;

    // Writes the held frame and the end of the file. Throws MediaError when no frame was
    // added or the file cannot be written.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace media
