#pragma once

#include "platform/capture/Frame.h"

#include <QRect>
#include <vector>
#include <xcb/shm.h>

namespace capture {

// Reads pixels of a drawable into frames: through shared memory (MIT-SHM 1.2, the frame's memory
// file attached to the server once) or, where the server cannot share memory, by copying the reply.
// Requests can be sent together and their answers awaited after.
class ImageReader {
public:
    explicit ImageReader(xcb_connection_t* c);
    ~ImageReader();
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    struct Request {
        xcb_shm_get_image_cookie_t shm {};
        xcb_get_image_cookie_t plain {};
        uint8_t* destination = nullptr;
        size_t bytes = 0;
    };

    // Asks for the pixels of `r` (in the drawable's coordinates), rows packed, at `offset` bytes into
    // `frame`. The drawable must have 32 bits a pixel.
    Request request(xcb_drawable_t drawable, QRect r, Frame& frame, size_t offset = 0);
    // False when the drawable could not be read (it is gone, or `r` is not inside it).
    bool wait(const Request& request);
    // Lets the server drop its mapping of frames that will not be read into again.
    void forget(const std::vector<Frame*>& frames);

private:
    bool attach(Frame& frame);

    xcb_connection_t* m_c;
    bool m_shared = false;
    std::vector<xcb_shm_seg_t> m_segments;
};

} // namespace capture
