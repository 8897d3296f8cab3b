/*
 * Answers which screen a point, the pointer or a rectangle belongs to, and converts between Qt's
 * top-left coordinates and the bottom-left ones kept elsewhere. Every flip goes through
 * mainHeight(), so all conversions share one reference line, the bottom edge of the primary
 * screen. The lookups turn the screens into plain frames in the order of all() and hand them to
 * the index functions, so an index found there is also valid in the screen list.
 */
#include "app/panels/Screens.h"

#include "kit/ScreenGeometry.h"

#include <algorithm>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

double area(const Rect& rect)
{
    return rect.width() * rect.height();
}

} // namespace

QList<QScreen*> Screens::all()
{
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // Index 0 needs no move, and indexOf gives -1 when there is no primary screen in the list.
    if (const qsizetype index = screens.indexOf(primary); index > 0)
        screens.move(index, 0);
    return screens;
}

QScreen* Screens::withMouse()
{
    const QList<QScreen*> screens = all();
    std::vector<Rect> frames;
    for (const QScreen* screen : screens)
        frames.push_back(frame(screen));
    if (const auto index = indexWithPoint(frames, mouseLocation()))
        return screens[static_cast<qsizetype>(*index)];
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    return screens.isEmpty() ? nullptr : screens.front();
}

void Screens::centre(QWidget* window, const QScreen* screen)
{
    if (!screen)
        return;
    // Stays in Qt coordinates throughout, so nothing is flipped here.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QScreen* Screens::containing(const Rect& rect)
{
    const QList<QScreen*> screens = all();
    // indexContaining() gives 0 even for an empty list, so that case must leave before the
    // subscript.
    if (screens.isEmpty())
        return withMouse();
    std::vector<Rect> frames;
    for (const QScreen* screen : screens)
        frames.push_back(frame(screen));
    return screens[static_cast<qsizetype>(indexContaining(frames, rect))];
}

Rect Screens::frame(const QScreen* screen)
{
    return screen ? fromQt(QRectF(screen->geometry())) : Rect();
}

Rect Screens::visibleFrame(const QScreen* screen)
{
    return screen ? fromQt(QRectF(screen->availableGeometry())) : Rect();
}

Rect::Point Screens::mouseLocation()
{
    return fromQt(QPointF(QCursor::pos()));
}

double Screens::mainHeight()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    // The y offset counts too: this is the position of the lower edge, not merely the height.
    const QRect geometry = primary->geometry();
    return geometry.y() + geometry.height();
}

Rect Screens::fromQt(const QRectF& rect)
{
    return fromRoot({rect.x(), rect.y(), rect.width(), rect.height()});
}

QRect Screens::toPixels(const QRectF& points, double scale)
{
    return QRectF(points.x() * scale, points.y() * scale, points.width() * scale, points.height() * scale)
        .toRect();
}

Rect::Size Screens::toPoints(QSize pixels, double scale)
{
    return {pixels.width() / scale, pixels.height() / scale};
}

Rect Screens::fromRoot(const Rect& rect)
{
    return ScreenGeometry::appKitRect(rect, mainHeight());
}

QRectF Screens::toQt(const Rect& rect)
{
    // The top edge in Qt comes from maxY: with a main height of 1080, a rectangle from y 100 to
    // 300 starts at 780.
    return {rect.minX(), mainHeight() - rect.maxY(), rect.width(), rect.height()};
}

Rect::Point Screens::fromQt(const QPointF& point)
{
    return {point.x(), mainHeight() - point.y()};
}

QPointF Screens::toQt(Rect::Point point)
{
    return {point.x, mainHeight() - point.y};
}

bool Screens::mouseInRect(Rect::Point point, const Rect& rect)
{
    // With a height of 1080, Qt's row 0 becomes y 1080 and row 1079 becomes y 1, so the upper edge
    // must count and the lower one must not.
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y > rect.minY() && point.y <= rect.maxY();
}

std::optional<std::size_t> Screens::indexWithPoint(const std::vector<Rect>& frames, Rect::Point point)
{
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (mouseInRect(point, frames[i]))
            return i;
    }
    return std::nullopt;
}

std::size_t Screens::indexContaining(const std::vector<Rect>& frames, const Rect& rect)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // Strictly greater keeps the earlier frame on a tie; when nothing overlaps, the result
        // stays 0, which is the primary screen in the order of all().
        if (area(frames[i].intersection(rect)) > area(frames[best].intersection(rect)))
            best = i;
    }
    return best;
}
