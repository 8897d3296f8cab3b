/*
 * Two X clients built on XCB: one animates a full-screen picture and the other shows a small
 * static window. The animation draws each step into an off-screen pixmap and copies the result to
 * its window in one request, so a step appears as a whole. Text, colours and positions are
 * computed from row and step numbers, with no random source or stored document, so a given step
 * looks the same in each run on the same screen size. Both clients run until their X connection
 * ends, and return 1 if they can't connect.
 */
#include "MovingPattern.h"

#include "platform/x11/Atoms.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <QRect>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int kScroll = 2; // pixels the document moves up each step
constexpr int kLine = 18; // of the document's text
constexpr int kGlyph = 9;
constexpr int kDocumentWidth = 1280; // the document on the left, the moving window to its right
constexpr int kTop = kTimecodeSquare; // the title strip with the timecode
constexpr int kWindowWidth = 360;
constexpr int kWindowHeight = 240;

// Hashes an integer by shifts and wrapping multiplications. Equal inputs give equal results, which
// lets a text row be drawn alone and still match its neighbours in the same line.
uint32_t mix(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352d;
    v ^= v >> 15;
    v *= 0x846ca68b;
    return v ^ v >> 16;
}

// Row `row` of an endless text document: lines of words in a few colours on white, some lines
// empty, some indented, like a terminal or an editor. Never repeats, so scrolling never wraps.
void documentRow(long row, std::vector<uint32_t>& pixels)
{
    const long line = row / kLine;
    const int inLine = int(row % kLine);
    std::fill(pixels.begin(), pixels.end(), 0xffffffu);
    const uint32_t seed = mix(uint32_t(line) * 2654435761u);
    // Rows 0 to 2 and 15 to 17 of a line stay white as line spacing, and so does a whole line when
    // its seed divides by 7. The fill above must come first, as the buffer still holds the
    // previous row.
    if (inLine < 3 || inLine >= 15 || seed % 7 == 0)
        return;
    const int indent = int(seed % 5) * 4 * kGlyph;
    // This is the column where the text ends, not its width: with an indent of 144 it lies between
    // 144 and 1279.
    const int length = int(mix(seed) % uint32_t(kDocumentWidth - indent)) + indent;
    static const uint32_t inks[] = {0x202020, 0x1a5fb4, 0xa51d2d, 0x26a269, 0x613583};
    for (int x = indent; x < std::min(length, kDocumentWidth); ++x) {
        const int cell = x / kGlyph;
        const uint32_t glyph = mix(seed ^ uint32_t(cell) * 40503u);
        if (glyph % 6 == 0 || x % kGlyph >= 7)
            continue; // a space between words, or between letters
        const int column = x % kGlyph;
        // The column is below 7 here, so inLine * 7 + column differs for each pixel of a glyph,
        // and each gets its own draw at about one in three.
        if (mix(glyph + uint32_t(inLine * 7 + column)) % 3 == 0)
            pixels[size_t(x)] = inks[(seed >> 8) % 5];
    }
}

// Red grows downwards, from 60 at y = 0 to 159 at y = 1079; green runs from 90 to 149 and starts
// again every 640 pixels.
uint32_t backdrop(int x, int y)
{
    return uint32_t(60 + y * 100 / 1080) << 16 | uint32_t(90 + x % 640 * 60 / 640) << 8 | 140u;
}

// Into the frame before it is copied to the window, so that one request shows the picture and its
// timecode together: a grab never sees one without the other.
void drawTimecode(xcb_connection_t* c, xcb_drawable_t frame, xcb_gcontext_t white, xcb_gcontext_t black,
    int x, int y, long step)
{
    for (int bit = 0; bit < kTimecodeBits; ++bit) {
        // The leftmost square is the highest bit: step 5 lights squares 13 and 15. Higher bits of
        // the step are dropped, so 65536 shows as 0 again.
        const bool one = (step >> (kTimecodeBits - 1 - bit)) & 1;
        const xcb_rectangle_t square {int16_t(x + bit * kTimecodeSquare), int16_t(y),
            uint16_t(kTimecodeSquare), uint16_t(kTimecodeSquare)};
        xcb_poly_fill_rectangle(c, frame, one ? white : black, 1, &square);
    }
}

xcb_gcontext_t solid(xcb_connection_t* c, xcb_window_t window, uint32_t pixel)
{
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // Values follow the order of the mask bits. Graphics exposures are off because each copy would
    // otherwise send an event, and the animation loop reads none.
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
    // Set before the window is mapped, so the mark is already there when the window appears.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &never);
    std::free(atom);
    xcb_map_window(c, panel);
    // Without the flush the map request could stay in XCB's buffer while the loop below waits.
    xcb_flush(c);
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
    const int documentWidth = std::min(kDocumentWidth, w);
    const int documentHeight = h - kTop;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, screen->root_depth, window, screen->root, 0, 0, uint16_t(w), uint16_t(h), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
        values);
    const xcb_pixmap_t frame = xcb_generate_id(c); // the next picture, built up before it is shown
    xcb_create_pixmap(c, screen->root_depth, frame, window, uint16_t(w), uint16_t(h));
    const xcb_pixmap_t clean = xcb_generate_id(c); // the backdrop the moving window goes over
    xcb_create_pixmap(c, screen->root_depth, clean, window, uint16_t(w), uint16_t(h));
    // Serves for copies and image uploads, and with its foreground of 0 also as the timecode's
    // black.
    const xcb_gcontext_t gc = solid(c, window, 0);
    const xcb_gcontext_t white = solid(c, window, 0xffffff);
    const xcb_gcontext_t chrome = solid(c, window, 0xdedede);
    const xcb_gcontext_t pane = solid(c, window, 0xf6f5f4);
    const xcb_gcontext_t title = solid(c, window, 0x3584e4);

    const auto put = [&](xcb_drawable_t target, int x, int y, int width, int rows, const uint32_t* pixels) {
        // The length counts four bytes a pixel and no row padding, so the rows in `pixels` must be
        // packed tightly.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, uint16_t(width), uint16_t(rows), int16_t(x),
            int16_t(y), 0, screen->root_depth, uint32_t(size_t(width) * rows * 4),
            reinterpret_cast<const uint8_t*>(pixels));
    };
    std::vector<uint32_t> row(size_t(std::max(w, documentWidth)));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[size_t(x)] = backdrop(x, y);
        put(clean, 0, y, w, 1, row.data());
        // Asking for a reply makes the client wait until the server has worked through the rows
        // sent so far, which bounds the queue.
        if (y % 64 == 0)
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_copy_area(c, clean, frame, gc, 0, 0, 0, 0, uint16_t(w), uint16_t(h));
    long documentRows = 0; // rows of the document drawn so far
    for (; documentRows < documentHeight; ++documentRows) {
        documentRow(documentRows, row);
        put(frame, 0, kTop + int(documentRows), documentWidth, 1, row.data());
    }
    xcb_map_window(c, window);

    const auto start = std::chrono::steady_clock::now();
    {
        // The block closes the stream and so writes the number out before the endless loop; the
        // bench waits for this file to be non-empty.
        std::ofstream clock(clockFile);
        clock << std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()
              << "\n";
    }
    std::vector<uint32_t> fresh(size_t(documentWidth) * kScroll);
    QRect previous;
    auto next = start;
    for (long step = 0; !xcb_connection_has_error(c); ++step) {
        // The document scrolls up and new text comes in at the bottom.
        xcb_copy_area(c, frame, frame, gc, 0, int16_t(kTop + kScroll), 0, int16_t(kTop),
            uint16_t(documentWidth), uint16_t(documentHeight - kScroll));
        // documentRows carries on from the initial fill: on a 1080-pixel screen the first step
        // adds rows 1056 and 1057.
        for (int r = 0; r < kScroll; ++r, ++documentRows) {
            documentRow(documentRows, row);
            std::copy_n(row.begin(), documentWidth, fresh.begin() + ptrdiff_t(r) * documentWidth);
        }
        put(frame, 0, h - kScroll, documentWidth, kScroll, fresh.data());
        // A window glides about the right-hand side, as one being dragged.
        if (w > documentWidth + kWindowWidth) {
            // Time comes from the step number, not the clock, so a late step doesn't change the
            // path.
            const double t = double(step) / kPatternFps;
            const int room = w - documentWidth - kWindowWidth;
            // The sines are mapped to 0..1 of the free room. At 1920x1080, x stays within 1280 to
            // 1560 and y within 24 to 840, clear of the document and the timecode strip.
            const QRect moved(documentWidth + int(room * (0.5 + 0.5 * std::sin(0.9 * t))),
                kTop + int((h - kTop - kWindowHeight) * (0.5 + 0.5 * std::sin(0.55 * t + 1))), kWindowWidth,
                kWindowHeight);
            // The old place is restored before the window is drawn anew, since the two usually
            // overlap.
            if (!previous.isNull())
                xcb_copy_area(c, clean, frame, gc, int16_t(previous.x()), int16_t(previous.y()),
                    int16_t(previous.x()), int16_t(previous.y()), uint16_t(previous.width()),
                    uint16_t(previous.height()));
            const xcb_rectangle_t body {
                int16_t(moved.x()), int16_t(moved.y()), uint16_t(moved.width()), uint16_t(moved.height())};
            const xcb_rectangle_t bar {int16_t(moved.x()), int16_t(moved.y()), uint16_t(moved.width()), 22};
            const xcb_rectangle_t inner {int16_t(moved.x() + 10), int16_t(moved.y() + 32),
                uint16_t(moved.width() - 20), uint16_t(moved.height() - 42)};
            xcb_poly_fill_rectangle(c, frame, chrome, 1, &body);
            xcb_poly_fill_rectangle(c, frame, title, 1, &bar);
            xcb_poly_fill_rectangle(c, frame, pane, 1, &inner);
            previous = moved;
        }
        drawTimecode(c, frame, white, gc, 0, 0, step);
        xcb_copy_area(c, frame, window, gc, 0, 0, 0, 0, uint16_t(w), uint16_t(h));
        // Sends the buffered requests and waits for the server, so steps can't pile up unseen.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // Counted from the last deadline, not from now, so delays don't add up: after a late step
        // the next sleeps are shorter or none until the schedule is met.
        next += std::chrono::nanoseconds(1'000'000'000 / kPatternFps);
        std::this_thread::sleep_until(next);
    }
    return 0;
}
