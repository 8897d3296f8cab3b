/*
 * Keeps picture buffers in memory files and lends them out through shared pointers. acquire()
 * marks a slot busy, and the deleter of the pointer it returns marks the slot free again. Slots
 * are made on demand, up to the capacity, and stay with the pool.
 */
#include "platform/capture/Frame.h"

#include "platform/capture/CaptureError.h"

#include <atomic>
#include <sys/mman.h>
#include <unistd.h>

namespace capture {

struct FramePool::Slot {
    Frame frame;
    size_t size = 0;
    std::atomic<bool> busy {false};

    Slot(int width, int height)
    {
        frame.width = width;
        frame.height = height;
        frame.stride = width * 4;
        // At 1920 x 1080 the stride is 7,680 bytes and the file 8,294,400.
        size = size_t(frame.stride) * height;
        frame.fd = memfd_create("quillcast-frame", MFD_CLOEXEC);
        if (frame.fd < 0 || ftruncate(frame.fd, off_t(size)) != 0)
            throw CaptureError(QStringLiteral("There is not enough memory for the recording."));
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, frame.fd, 0);
        if (p == MAP_FAILED)
            throw CaptureError(QStringLiteral("There is not enough memory for the recording."));
        frame.data = static_cast<uint8_t*>(p);
    }
    ~Slot()
    {
        if (frame.data)
            munmap(frame.data, size);
        if (frame.fd >= 0)
            close(frame.fd);
    }
};

FramePool::FramePool(int width, int height, int capacity)
    : m_width(width)
    , m_height(height)
    , m_capacity(capacity)
{
}

FramePool::~FramePool() = default;

FramePtr FramePool::acquire()
{
    auto lend = [](const std::shared_ptr<Slot>& slot) {
        // The deleter holds the slot, so the memory outlives the pool while a frame is in use. Its
        // release store pairs with the acquire below, so the next user starts after the last
        // holder's writes are complete.
        return FramePtr(&slot->frame, [slot](Frame*) { slot->busy.store(false, std::memory_order_release); });
    };
    for (const auto& slot : m_slots) {
        bool expected = false;
        if (slot->busy.compare_exchange_strong(expected, true, std::memory_order_acquire))
            return lend(slot);
    }
    if (int(m_slots.size()) >= m_capacity)
        return nullptr;
    auto slot = std::make_shared<Slot>(m_width, m_height);
    slot->busy = true;
    m_slots.push_back(slot);
    return lend(slot);
}

std::vector<Frame*> FramePool::frames() const
{
    std::vector<Frame*> result;
    for (const auto& slot : m_slots)
        result.push_back(&slot->frame);
    return result;
}

} // namespace capture
