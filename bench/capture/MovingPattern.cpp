/*
 * Acts as one of two X clients, each with its own connection and loop. The moving picture is
 * uploaded once as a texture larger than the screen; after that a step needs only small requests
 * that the server carries out: stamp the step's number into the texture, copy a shifted part to
 * the window, restore the stamped area from an untouched copy. The start time reaches the clock
 * file before step 0 is drawn, so a reader can turn a timecode back into a time. The panel is a
 * still window with a property set to 0.
 */
#include "MovingPattern.h"

#include "platform/x11/Atoms.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int kMargin = 256; // how far the texture scrolls before it wraps
constexpr int kStripRows = 32;

uint32_t texel(int x, int y, std::minstd_rand& noise)
{
    const double fx = x / 240.0;
    const double fy = y / 180.0;
    int r = int(128 + 100 * std::sin(fx + 0.5 * fy));
    int g = int(128 + 100 * std::sin(1.3 * fy - 0.7 * fx));
    int b = int(128 + 100 * std::cos(0.6 * fx * fy));
    // Round blobs and a little grain, as a photograph has.
    if ((x / 120 + y / 120) % 5 == 0 && std::hypot(x % 120 - 60, y % 120 - 60) < 45)
        r = 240, g = 230, b = 40;
    // From -12 to 11, added to the three channels alike, so it changes brightness rather than
    // colour. The generator is shared between calls, so the order of the calls decides which pixel
    // gets which grain.
    const int grain = int(noise() % 24) - 12;
    auto clamp = [](int v) { return uint32_t(std::min(255, std::max(0, v))); };
    return clamp(r + grain) << 16 | clamp(g + grain) << 8 | clamp(b + grain);
}

// Into the texture where the next copy takes its corner from, so that one request shows the picture
// and its timecode together: a grab never sees one without the other.
void drawTimecode(xcb_connection_t* c, xcb_drawable_t texture, xcb_gcontext_t white, xcb_gcontext_t black,
    int x, int y, long step)
{
    for (int bit = 0; bit < kTimecodeBits; ++bit) {
        // The leftmost square is bit 15: step 5 (binary 101) paints squares 13 and 15 white, the
        // others black. Only the low 16 bits show, so the code starts over after 65536 steps,
        // about 18 minutes.
        const bool one = (step >> (kTimecodeBits - 1 - bit)) & 1;
        const xcb_rectangle_t square {int16_t(x + bit * kTimecodeSquare), int16_t(y),
            uint16_t(kTimecodeSquare), uint16_t(kTimecodeSquare)};
        xcb_poly_fill_rectangle(c, texture, one ? white : black, 1, &square);
    }
}

xcb_gcontext_t solid(xcb_connection_t* c, xcb_window_t window, uint32_t pixel)
{
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // Values follow the order of the mask bits. Graphics exposures are off because each copy would
    // otherwise send an event, and the drawing loop never reads its queue.
    const uint32_t values[] = {pixel, 0};
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    return gc;
}

} // namespace

int runPanel()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t panel = xcb_generate_id(c);
    const uint32_t values[] = {0x303030, 1};
    xcb_create_window(c, screen->root_depth, panel, screen->root, int16_t(screen->width_in_pixels / 2 - 200),
        40, 400, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::strlen(x11::kCapturableAtom), x11::kCapturableAtom), nullptr);
    const uint32_t never = 0;
    // Set before the window is mapped, so the panel is never on screen without its mark.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &never);
    std::free(atom);
    xcb_map_window(c, panel);
    xcb_flush(c);
    // Blocks between events and returns null once the connection is lost, which ends the panel
    // with its server.
    while (auto* event = xcb_wait_for_event(c))
        std::free(event);
    return 0;
}

int runMovingPattern(const char* clockFile)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels;
    const int h = screen->height_in_pixels;
    const int tw = w + kMargin;
    const int th = h + kMargin;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, screen->root_depth, window, screen->root, 0, 0, uint16_t(w), uint16_t(h), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
        values);
    const xcb_pixmap_t texture = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, texture, window, uint16_t(tw), uint16_t(th));
    const xcb_pixmap_t clean = xcb_generate_id(c); // the texture without timecodes
    xcb_create_pixmap(c, screen->root_depth, clean, window, uint16_t(tw), uint16_t(th));
    const xcb_gcontext_t gc = solid(c, window, 0);
    const xcb_gcontext_t white = solid(c, window, 0xffffff);

    std::minstd_rand noise(7);
    std::vector<uint32_t> strip(size_t(tw) * kStripRows);
    for (int top = 0; top < th; top += kStripRows) {
        // The last strip may be shorter: a 1080-row screen gives 1336 texture rows, 41 strips of
        // 32 and one of 24.
        const int rows = std::min(kStripRows, th - top);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < tw; ++x)
                strip[size_t(y) * tw + x] = texel(x, top + y, noise);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, texture, gc, uint16_t(tw), uint16_t(rows), 0,
            int16_t(top), 0, screen->root_depth, uint32_t(size_t(tw) * rows * 4),
            reinterpret_cast<const uint8_t*>(strip.data()));
        // Asking for a reply makes the client wait until the server has taken the strip, so
        // uploads don't pile up.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_copy_area(c, texture, clean, gc, 0, 0, 0, 0, uint16_t(tw), uint16_t(th));
    xcb_map_window(c, window);

    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block closes the file, and so flushes it, before the loop starts: a reader
        // waiting for a non-empty file gets the time early.
        std::ofstream clock(clockFile);
        clock << std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()
              << "\n";
    }
    auto next = start;
    for (long step = 0; !xcb_connection_has_error(c); ++step) {
        // The offset stays within 0 to 255, so the copied area never leaves the texture. Step 52
        // gives dx 260 % 256 = 4 and dy 156.
        const int dx = int((step * 5) % kMargin);
        const int dy = int((step * 3) % kMargin);
        drawTimecode(c, texture, white, gc, dx, dy, step);
        xcb_copy_area(c, texture, window, gc, int16_t(dx), int16_t(dy), 0, 0, uint16_t(w), uint16_t(h));
        // Removes the timecode again; otherwise old ones would scroll through the picture with the
        // texture.
        xcb_copy_area(c, clean, texture, gc, int16_t(dx), int16_t(dy), int16_t(dx), int16_t(dy),
            uint16_t(kTimecodeBits * kTimecodeSquare), uint16_t(kTimecodeSquare));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // Deadlines are counted from the start, not from the end of the drawing, so one late step
        // doesn't delay the later ones.
        next += std::chrono::nanoseconds(1'000'000'000 / kPatternFps);
        std::this_thread::sleep_until(next);
    }
    return 0;
}
