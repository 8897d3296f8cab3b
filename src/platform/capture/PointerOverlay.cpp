/*
 * Each frame takes a request() and a later draw(): the first sends the cursor query early, the
 * second awaits the reply and paints the cursor, then the rings. handle() turns a click into a
 * ring without a position, and the next cursor reply supplies it, so clicks need the query even
 * when the pointer itself is not drawn. m_requested pairs each query with one read of its reply.
 * Rings live in m_rings until their time runs out, and both kinds of painting clip to the frame
 * and go through blend().
 */
#include "platform/capture/PointerOverlay.h"

#include <algorithm>
#include <cmath>
#include <xcb/xinput.h>

namespace capture {

namespace {

constexpr double kRingSeconds = 0.35;
constexpr double kRingStartRadius = 10;
constexpr double kRingGrowth = 14;
constexpr double kRingHalfWidth = 2;
constexpr double kRingOpacity = 0.6;

// Source-over of a premultiplied colour onto one B, G, R, X pixel.
inline void blend(uint8_t* px, double b, double g, double r, double alpha)
{
    // The colour already contains its alpha, so only the old pixel is scaled: 100 at alpha 0.5
    // over 50 gives 100 + 25 = 125.
    const double keep = 1 - alpha;
    px[0] = uint8_t(std::lround(std::min(255.0, b + px[0] * keep)));
    px[1] = uint8_t(std::lround(std::min(255.0, g + px[1] * keep)));
    px[2] = uint8_t(std::lround(std::min(255.0, r + px[2] * keep)));
}

} // namespace

PointerOverlay::PointerOverlay(xcb_connection_t* c, xcb_window_t root, bool cursor, bool clicks)
    : m_c(c)
    , m_cursor(cursor)
{
    if (!clicks)
        return;
    const auto* ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present)
        return;
    // XInput 2 expects a client to announce its version before it uses other requests of the
    // extension.
    auto version = x11::get(c, xcb_input_xi_query_version_reply, xcb_input_xi_query_version(c, 2, 2));
    if (!version || version->major_version < 2)
        return;
    // The request reads the mask words directly behind the header, so the two must lie together in
    // memory; the 1 is the number of words.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    // The opcode is kept only when the selection worked; otherwise it stays 0 and handle() turns
    // down every event.
    if (x11::succeeded(c, xcb_input_xi_select_events_checked(c, root, 1, &selection.head)))
        m_inputOpcode = ext->major_opcode;
}

void PointerOverlay::request()
{
    const bool unplaced
        = std::any_of(m_rings.begin(), m_rings.end(), [](const Ring& r) { return !r.placed; });
    // A second query before draw() would overwrite the cookie and leave the first reply unread.
    if ((m_cursor || unplaced) && !m_requested) {
        m_cookie = xcb_xfixes_get_cursor_image(m_c);
        m_requested = true;
    }
}

bool PointerOverlay::handle(const xcb_generic_event_t* event, int64_t nowNs)
{
    // The mask strips the bit that marks events sent by another client.
    if (!m_inputOpcode || (event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (ge->extension != m_inputOpcode || ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    // Buttons 4 to 7 are the scroll wheel.
    if (press->detail >= 1 && press->detail <= 3)
        m_rings.push_back({{}, nowNs, false});
    // Wheel presses are taken as well, though they add no ring.
    return true;
}

void PointerOverlay::draw(Frame& frame, QPoint origin, int64_t nowNs)
{
    if (m_requested) {
        // Cleared even if the reply fails; rings still without a place make the next request() ask
        // again.
        m_requested = false;
        auto image = x11::get(m_c, xcb_xfixes_get_cursor_image_reply, m_cookie);
        if (image) {
            for (Ring& ring : m_rings) {
                if (!ring.placed)
                    ring = {{image->x, image->y}, ring.startNs, true};
            }
            if (m_cursor)
                drawCursor(frame, *image, origin);
        }
    }
    // Age counts from the click, so a ring that never got a position expires too.
    std::erase_if(m_rings, [&](const Ring& r) { return (nowNs - r.startNs) * 1e-9 >= kRingSeconds; });
    for (const Ring& ring : m_rings) {
        if (ring.placed)
            drawRing(frame, ring.at - origin, (nowNs - ring.startNs) * 1e-9);
    }
}

void PointerOverlay::drawCursor(Frame& frame, const xcb_xfixes_get_cursor_image_reply_t& image, QPoint origin)
{
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(&image);
    // The reply's position is that of the hotspot: a pointer at x 500 with hotspot 4 and origin
    // 100 starts at column 396.
    const int left = image.x - image.xhot - origin.x();
    const int top = image.y - image.yhot - origin.y();
    // Starts at the first row inside the frame: with top at -3, rows 0 to 2 of the image are
    // skipped. Columns are clipped the same way.
    for (int y = std::max(0, -top); y < image.height && top + y < frame.height; ++y) {
        uint8_t* row = frame.data + size_t(top + y) * frame.stride;
        for (int x = std::max(0, -left); x < image.width && left + x < frame.width; ++x) {
            const uint32_t argb = pixels[y * image.width + x]; // premultiplied
            const uint32_t a = argb >> 24;
            if (a == 0)
                continue;
            blend(
                row + size_t(left + x) * 4, argb & 0xff, (argb >> 8) & 0xff, (argb >> 16) & 0xff, a / 255.0);
        }
    }
}

void PointerOverlay::drawRing(Frame& frame, QPoint centre, double age)
{
    // The ring grows as it fades: halfway through, the radius is 17 and the opacity 0.3.
    const double t = std::clamp(age / kRingSeconds, 0.0, 1.0);
    const double radius = kRingStartRadius + kRingGrowth * t;
    const double opacity = kRingOpacity * (1 - t);
    const int reach = int(std::ceil(radius + kRingHalfWidth + 1));
    for (int y = std::max(0, centre.y() - reach); y <= std::min(frame.height - 1, centre.y() + reach); ++y) {
        uint8_t* row = frame.data + size_t(y) * frame.stride;
        for (int x = std::max(0, centre.x() - reach); x <= std::min(frame.width - 1, centre.x() + reach);
             ++x) {
            const double d = std::hypot(x - centre.x(), y - centre.y());
            // Full on the ring and softened over one pixel at both edges: for radius 17, distance
            // 18 gives 1, 19 gives 0.5 and 19.5 gives 0.
            const double coverage = std::clamp(kRingHalfWidth + 0.5 - std::abs(d - radius), 0.0, 1.0);
            if (coverage <= 0)
                continue;
            // A dark ring with a light inner edge shows on dark and on light backgrounds alike.
            const double a = opacity * coverage;
            // Multiplied by the alpha because blend() takes premultiplied colour; outside the
            // radius it is black.
            const double light = d < radius ? 255 * a * 0.8 : 0;
            blend(row + size_t(x) * 4, light, light, light, a);
        }
    }
}

} // namespace capture
