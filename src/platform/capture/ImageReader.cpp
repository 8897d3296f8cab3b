/*
 * Each read has two halves: request() sends a get-image request without waiting and wait()
 * collects its answer, so several can be in flight at once. The pixels are either written by the
 * server straight into the frame's attached memory, or copied out of the reply in wait(). A frame
 * carries its segment id in shmSeg, so attaching costs a round trip only once, until forget()
 * drops it.
 */
#include "platform/capture/ImageReader.h"

#include "platform/x11/Reply.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace capture {

ImageReader::ImageReader(xcb_connection_t* c)
    : m_c(c)
{
    const auto* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (ext && ext->present) {
        auto version = x11::get(c, xcb_shm_query_version_reply, xcb_shm_query_version(c));
        // attach() passes a file descriptor, which needs 1.2. Without a version reply m_shared
        // stays false and reads take the plain path.
        m_shared = version && (version->major_version > 1 || version->minor_version >= 2);
    }
}

ImageReader::~ImageReader()
{
    for (xcb_shm_seg_t seg : m_segments)
        xcb_shm_detach(m_c, seg);
    xcb_flush(m_c);
}

bool ImageReader::attach(Frame& frame)
{
    if (frame.shmSeg)
        return true;
    const int fd = dup(frame.fd); // the request carries the descriptor away and closes it
    // Only this read falls back to the plain path; m_shared stays set, so the next one tries
    // again.
    if (fd < 0)
        return false;
    const xcb_shm_seg_t seg = xcb_generate_id(m_c);
    if (!x11::succeeded(m_c, xcb_shm_attach_fd_checked(m_c, seg, fd, 0))) {
        m_shared = false; // a server on another machine cannot map our memory
        return false;
    }
    frame.shmSeg = seg;
    m_segments.push_back(seg);
    return true;
}

ImageReader::Request ImageReader::request(xcb_drawable_t drawable, QRect r, Frame& frame, size_t offset)
{
    Request request;
    request.destination = frame.data + offset;
    request.bytes = size_t(r.width()) * r.height() * 4;
    if (m_shared && attach(frame)) {
        request.shm = xcb_shm_get_image(m_c, drawable, r.x(), r.y(), r.width(), r.height(), ~0u,
            XCB_IMAGE_FORMAT_Z_PIXMAP, frame.shmSeg, offset);
        // A null destination tells wait() that the answer belongs to the shared request.
        request.destination = nullptr;
    } else {
        request.plain = xcb_get_image(
            m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, r.x(), r.y(), r.width(), r.height(), ~0u);
    }
    return request;
}

bool ImageReader::wait(const Request& request)
{
    if (!request.destination)
        return x11::get(m_c, xcb_shm_get_image_reply, request.shm) != nullptr;
    auto reply = x11::get(m_c, xcb_get_image_reply, request.plain);
    if (!reply)
        return false;
    const size_t length = size_t(xcb_get_image_data_length(reply.get()));
    // The smaller size keeps the copy within what was asked for: 10 by 4 pixels take at most 160
    // bytes.
    std::memcpy(request.destination, xcb_get_image_data(reply.get()), std::min(length, request.bytes));
    return true;
}

void ImageReader::forget(const std::vector<Frame*>& frames)
{
    for (Frame* frame : frames) {
        if (!frame->shmSeg)
            continue;
        xcb_shm_detach(m_c, frame->shmSeg);
        // Keeps the destructor from detaching the same segment twice.
        std::erase(m_segments, frame->shmSeg);
        frame->shmSeg = 0;
    }
}

} // namespace capture
