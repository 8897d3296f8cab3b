/*
 * Reads pixels from the X server into a QImage and restarts its idle timer. Window and root
 * pictures take the same path: the geometry reply gives size and depth, then one helper fetches
 * the pixels and copies them row by row. Window pictures are also cut to the window's bounding
 * shape. Each request waits for its reply, and a missing connection or failed pixel request gives
 * no picture.
 */
#include "platform/x11/WindowImage.h"

#include "platform/x11/QtConnection.h"
#include "platform/x11/Reply.h"

#include <cstring>
#include <QPainter>
#include <QRegion>
#include <xcb/shape.h>

namespace x11 {

namespace {

// The depth of the drawable's visual decides whether its fourth byte is alpha.
std::optional<QImage> image(xcb_drawable_t drawable, const QRect& rect, std::uint8_t depth)
{
    xcb_connection_t* c = qtConnection();
    // Both accepted depths are copied as four bytes per pixel; another depth would break the row
    // arithmetic below.
    if (!c || rect.isEmpty() || (depth != 24 && depth != 32))
        return std::nullopt;
    auto reply = get(c, xcb_get_image_reply,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(rect.x()),
            static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
            static_cast<std::uint16_t>(rect.height()), ~0u));
    if (!reply)
        return std::nullopt;
    const int length = xcb_get_image_data_length(reply.get());
    const qsizetype rowBytes = qsizetype(rect.width()) * 4;
    // Guards the copy loop against reading past the reply: 100 by 50 pixels need 400 * 50 = 20000
    // bytes.
    if (length < rowBytes * rect.height())
        return std::nullopt;
    QImage picture(rect.size(), depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(picture.scanLine(y), data + y * rowBytes, rowBytes);
    return picture;
}

// The part of the window that shows on screen: its bounding shape, or all of it when unshaped.
QRegion shapeOf(xcb_connection_t* c, xcb_window_t window, const QRect& whole)
{
    auto reply
        = get(c, xcb_shape_get_rectangles_reply, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING));
    if (!reply)
        return whole;
    QRegion region;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    // Shape rectangles are relative to the window's origin inside its border. An unshaped 100 by
    // 50 window with a border of 2 reports 104 by 54 from (-2, -2), which is cut back to the
    // whole.
    return region & whole;
}

} // namespace

std::optional<QImage> windowImage(std::uint32_t window)
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return std::nullopt;
    auto geometry = get(c, xcb_get_geometry_reply, xcb_get_geometry(c, window));
    if (!geometry)
        return std::nullopt;
    const QRect whole(0, 0, geometry->width, geometry->height);
    std::optional<QImage> picture = image(window, whole, geometry->depth);
    const QRegion shape = shapeOf(c, window, whole);
    // An unshaped window keeps the format chosen by its depth; only a shaped one is converted to
    // gain alpha.
    if (!picture || shape == QRegion(whole))
        return picture;
    // Outside its shape the window shows what lies behind it: transparent in the picture.
    QImage shaped = picture->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shaped);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The clip confines the clearing to the area outside the shape; without it the fill would
    // erase the whole picture.
    painter.setClipRegion(QRegion(whole) - shape);
    painter.fillRect(whole, Qt::transparent);
    painter.end();
    return shaped;
}

std::optional<QImage> rootImage(const QRect& rect)
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = qtRootWindow();
    auto geometry = get(c, xcb_get_geometry_reply, xcb_get_geometry(c, root));
    if (!geometry)
        return std::nullopt;
    // The server refuses a request that reaches past the root; take the part that lies on it.
    const QRect inside = rect.intersected(QRect(0, 0, geometry->width, geometry->height));
    // The picture can be smaller than asked: on a root 1920 wide, 100 pixels from x 1900 give 20.
    // An empty intersection gives none.
    return image(root, inside, geometry->depth);
}

void resetScreenSaver()
{
    if (xcb_connection_t* c = qtConnection()) {
        xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
        // No reply is awaited, so the request could otherwise stay in the output buffer.
        xcb_flush(c);
    }
}

} // namespace x11
