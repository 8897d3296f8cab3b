#pragma once

#include "kit/Rect.h"

#include <optional>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <vector>

class QScreen;
class QWidget;

// The displays, in the global coordinates the program keeps: points, origin at the bottom left
// of the primary screen, y up. This is the one place that converts to and from Qt's top-left
// coordinates; points are Qt's device-independent pixels.
class Screens {
public:
    // Every screen, the primary one first.
    static QList<QScreen*> all();
    // The screen under the pointer; the primary screen when the pointer is on none.
    static QScreen* withMouse();
    // The screen that shares the largest area with the rectangle; ties go to the earlier one.
    static QScreen* containing(const Rect& rect);
    // Moves a window so that its frame is centred on the screen without the desktop's panels and
    // docks; leaves it where it is without a screen. Before the window shows, its frame is its size.
    static void centre(QWidget* window, const QScreen* screen);

    static Rect frame(const QScreen* screen);
    // The frame without the panels and docks of the desktop.
    static Rect visibleFrame(const QScreen* screen);
    static Rect::Point mouseLocation();

    static Rect fromQt(const QRectF& rect);
    static QRectF toQt(const Rect& rect);
    static Rect::Point fromQt(const QPointF& point);
    static QPointF toQt(Rect::Point point);
    // Points to a screen's device pixels (`scale` of them a point) and back; the axes stay as given.
    static QRect toPixels(const QRectF& points, double scale);
    static Rect::Size toPoints(QSize pixels, double scale);
    // A rectangle in X root coordinates (top-left origin, as window lists give them).
    static Rect fromRoot(const Rect& rect);

    // The rules on plain frames, in global coordinates.
    // Inside means x in [minX, maxX) and y in (minY, maxY]: a point on the edge between two
    // screens belongs to the one whose left or top edge it is.
    static bool mouseInRect(Rect::Point point, const Rect& rect);
    static std::optional<std::size_t> indexWithPoint(const std::vector<Rect>& frames, Rect::Point point);
    static std::size_t indexContaining(const std::vector<Rect>& frames, const Rect& rect);

private:
    static double mainHeight();
};
