#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace capture {

// One picture: 4 bytes a pixel in B, G, R, X order (the fourth byte means nothing), rows top down.
struct Frame {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int fd = -1; // the memory file holding the pixels, so that the X server can write into it
    uint32_t shmSeg = 0; // the X server's name for that memory once a grabber has attached it
};

// A frame lent out by a pool; it returns there when the last holder lets it go.
using FramePtr = std::shared_ptr<Frame>;

// A fixed set of frame buffers of one size, reused so that no frame costs an allocation.
// Frames stay valid after the pool is gone.
class FramePool {
public:
    FramePool(int width, int height, int capacity);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame nobody holds, or null when all of them are still in use downstream.
    FramePtr acquire();
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Every frame made so far, to attach or detach them from the X server.
    std::vector<Frame*> frames() const;

private:
    struct Slot;

    int m_width;
    int m_height;
    int m_capacity;
    std::vector<std::shared_ptr<Slot>> m_slots;
};

} // namespace capture
