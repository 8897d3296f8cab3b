/*
 * Draws named symbols as vector shapes scaled to a box. paint() finds the name in a static table
 * that pairs a drawing function with a flag, and prepares the painter by it: filled symbols get a
 * brush and no pen, the others a pen and no brush. The functions take their colour from that tool;
 * one that also needs the other derives it from the first and restores the painter afterwards.
 * Coordinates are fractions of the box with y running down, while some corner radii and the
 * minimum line widths are fixed.
 */
#include "app/panels/Symbol.h"

#include <cmath>
#include <functional>
#include <map>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QtMath>

namespace Symbol {

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

void circleFill(QPainter& p, const QRectF& r)
{
    p.drawEllipse(r);
}

void pauseFill(QPainter& p, const QRectF& r)
{
    // Each bar is 30% wide and set in by 12%, which leaves a gap of 16% between them: 3.2 in a box
    // 20 wide.
    const double bar = r.width() * 0.3;
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.12, r.top(), bar, r.height()), 1, 1);
    p.drawRoundedRect(QRectF(r.right() - r.width() * 0.12 - bar, r.top(), bar, r.height()), 1, 1);
}

void playFill(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.15, r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.left() + r.width() * 0.15, r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

void stopFill(QPainter& p, const QRectF& r)
{
    p.drawRoundedRect(
        r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.1, -r.height() * 0.1), 2, 2);
}

void xmark(QPainter& p, const QRectF& r)
{
    const QRectF s = r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
    p.drawLine(s.topLeft(), s.bottomRight());
    p.drawLine(s.topRight(), s.bottomLeft());
}

void sliders(QPainter& p, const QRectF& r)
{
    const double knobs[] = {0.7, 0.3, 0.55};
    for (int i = 0; i < 3; ++i) {
        // The lines lie at 20%, 50% and 80% of the height.
        const double y = r.top() + r.height() * (0.2 + 0.3 * i);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        const QPointF knob(r.left() + r.width() * knobs[i], y);
        p.save();
        // An outline symbol arrives without a brush, so the solid knob borrows the pen's colour;
        // the restore keeps the brush from reaching later shapes.
        p.setBrush(p.pen().color());
        p.drawEllipse(knob, r.width() * 0.1, r.width() * 0.1);
        p.restore();
    }
}

void documents(QPainter& p, const QRectF& r)
{
    // The sheets sit in opposite corners and overlap between 38% and 62% of the width. With no
    // brush set, neither hides the other and both outlines show in full.
    const QSizeF sheet(r.width() * 0.62, r.height() * 0.78);
    p.drawRoundedRect(QRectF(r.topLeft(), sheet), 1.5, 1.5);
    p.drawRoundedRect(QRectF(r.bottomRight() - QPointF(sheet.width(), sheet.height()), sheet), 1.5, 1.5);
}

void shareArrow(QPainter& p, const QRectF& r)
{
    const double midX = r.center().x();
    QPainterPath box;
    // The box is left open: its path starts and ends 15% of the width to either side of the
    // middle, and the arrow's shaft passes through that gap. Closing the path would draw a line
    // across the shaft.
    box.moveTo(midX - r.width() * 0.15, r.top() + r.height() * 0.4);
    box.lineTo(r.left() + r.width() * 0.1, r.top() + r.height() * 0.4);
    box.lineTo(r.left() + r.width() * 0.1, r.bottom());
    box.lineTo(r.right() - r.width() * 0.1, r.bottom());
    box.lineTo(r.right() - r.width() * 0.1, r.top() + r.height() * 0.4);
    box.lineTo(midX + r.width() * 0.15, r.top() + r.height() * 0.4);
    p.drawPath(box);
    p.drawLine(QPointF(midX, r.top()), QPointF(midX, r.top() + r.height() * 0.65));
    p.drawLine(QPointF(midX, r.top()), QPointF(midX - r.width() * 0.2, r.top() + r.height() * 0.2));
    p.drawLine(QPointF(midX, r.top()), QPointF(midX + r.width() * 0.2, r.top() + r.height() * 0.2));
}

void folder(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    const double top = r.top() + r.height() * 0.15;
    path.moveTo(r.left(), r.bottom() - r.height() * 0.1);
    path.lineTo(r.left(), top);
    path.lineTo(r.left() + r.width() * 0.38, top);
    path.lineTo(r.left() + r.width() * 0.48, top + r.height() * 0.13);
    path.lineTo(r.right(), top + r.height() * 0.13);
    path.lineTo(r.right(), r.bottom() - r.height() * 0.1);
    path.closeSubpath();
    p.drawPath(path);
}

void film(QPainter& p, const QRectF& r)
{
    const QRectF strip = r.adjusted(0, r.height() * 0.1, 0, -r.height() * 0.1);
    p.drawRoundedRect(strip, 2, 2);
    // Width of the perforated margin on each side.
    const double edge = strip.width() * 0.18;
    p.drawLine(QPointF(strip.left() + edge, strip.top()), QPointF(strip.left() + edge, strip.bottom()));
    p.drawLine(QPointF(strip.right() - edge, strip.top()), QPointF(strip.right() - edge, strip.bottom()));
    // Three ticks at the quarter heights divide each margin into four holes.
    for (int i = 1; i < 4; ++i) {
        const double y = strip.top() + strip.height() * i / 4;
        p.drawLine(QPointF(strip.left(), y), QPointF(strip.left() + edge, y));
        p.drawLine(QPointF(strip.right() - edge, y), QPointF(strip.right(), y));
    }
}

void sidebarLeading(QPainter& p, const QRectF& r)
{
    const QRectF frame = r.adjusted(0, r.height() * 0.12, 0, -r.height() * 0.12);
    p.drawRoundedRect(frame, 2, 2);
    const double split = frame.left() + frame.width() * 0.36;
    p.drawLine(QPointF(split, frame.top()), QPointF(split, frame.bottom()));
}

// A U-turn arrow pointing left.
void uturn(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.15, r.top() + r.height() * 0.35);
    path.lineTo(r.left() + r.width() * 0.65, r.top() + r.height() * 0.35);
    // Sweeps clockwise from the top of the ellipse (90 degrees) to its bottom. The ellipse spans
    // 40% to 90% of the width, so its top lies at 65%, just where the line before ends; arcTo()
    // would add a connecting line if the two did not meet. Change these numbers together.
    path.arcTo(
        QRectF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.35, r.width() * 0.5, r.height() * 0.5),
        90, -180);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.85);
    p.drawPath(path);
    const QPointF tip(r.left() + r.width() * 0.15, r.top() + r.height() * 0.35);
    p.drawLine(tip, tip + QPointF(r.width() * 0.2, -r.height() * 0.2));
    p.drawLine(tip, tip + QPointF(r.width() * 0.2, r.height() * 0.2));
}

void scissors(QPainter& p, const QRectF& r)
{
    // The ring takes both its dimensions from the width, so it stays a circle in a box that is not
    // square.
    const double ring = r.width() * 0.3;
    p.drawEllipse(QRectF(r.left(), r.bottom() - ring, ring, ring));
    p.drawEllipse(QRectF(r.right() - ring, r.bottom() - ring, ring, ring));
    // Each blade starts within the bounds of its ring and runs to the opposite upper side, so the
    // two cross.
    p.drawLine(QPointF(r.left() + ring * 0.8, r.bottom() - ring * 0.9),
        QPointF(r.right() - r.width() * 0.2, r.top()));
    p.drawLine(QPointF(r.right() - ring * 0.8, r.bottom() - ring * 0.9),
        QPointF(r.left() + r.width() * 0.2, r.top()));
}

void trash(QPainter& p, const QRectF& r)
{
    const double lid = r.top() + r.height() * 0.2;
    p.drawLine(QPointF(r.left() + r.width() * 0.05, lid), QPointF(r.right() - r.width() * 0.05, lid));
    p.drawLine(QPointF(r.left() + r.width() * 0.38, r.top() + r.height() * 0.05),
        QPointF(r.right() - r.width() * 0.38, r.top() + r.height() * 0.05));
    QPainterPath can;
    can.moveTo(r.left() + r.width() * 0.18, lid);
    // The sides taper, from 18% in at the lid to 25% in at the bottom; the top stays open because
    // the lid's line already covers it.
    can.lineTo(r.left() + r.width() * 0.25, r.bottom());
    can.lineTo(r.right() - r.width() * 0.25, r.bottom());
    can.lineTo(r.right() - r.width() * 0.18, lid);
    p.drawPath(can);
}

void crop(QPainter& p, const QRectF& r)
{
    const double inset = r.width() * 0.22;
    QPainterPath path;
    path.moveTo(r.left() + inset, r.top());
    path.lineTo(r.left() + inset, r.bottom() - inset);
    path.lineTo(r.right(), r.bottom() - inset);
    // A second moveTo() begins a separate subpath, so the two L shapes are not joined by a line.
    path.moveTo(r.left(), r.top() + inset);
    path.lineTo(r.right() - inset, r.top() + inset);
    path.lineTo(r.right() - inset, r.bottom());
    p.drawPath(path);
}

void downDocument(QPainter& p, const QRectF& r)
{
    const QRectF sheet = r.adjusted(r.width() * 0.15, 0, -r.width() * 0.15, 0);
    p.drawRoundedRect(sheet, 1.5, 1.5);
    const double midX = sheet.center().x();
    // The arrow's tip, at 75% of the sheet's height; the shaft and both strokes of the head end
    // here.
    const double tip = sheet.top() + sheet.height() * 0.75;
    p.drawLine(QPointF(midX, sheet.top() + sheet.height() * 0.2), QPointF(midX, tip));
    p.drawLine(QPointF(midX, tip), QPointF(midX - sheet.width() * 0.25, tip - sheet.height() * 0.18));
    p.drawLine(QPointF(midX, tip), QPointF(midX + sheet.width() * 0.25, tip - sheet.height() * 0.18));
}

// A bar and a triangle pointing left, away from it.
void frameStep(QPainter& p, const QRectF& r)
{
    p.drawRoundedRect(
        QRectF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.1, r.width() * 0.16, r.height() * 0.8), 1,
        1);
    QPainterPath triangle;
    triangle.moveTo(r.left() + r.width() * 0.32, r.center().y());
    triangle.lineTo(r.right() - r.width() * 0.05, r.top() + r.height() * 0.1);
    triangle.lineTo(r.right() - r.width() * 0.05, r.bottom() - r.height() * 0.1);
    triangle.closeSubpath();
    p.drawPath(triangle);
}

// `draw`'s symbol mirrored left to right within its box.
template <void (*draw)(QPainter&, const QRectF&)> void mirrored(QPainter& p, const QRectF& r)
{
    p.save();
    // Together with the scale this maps x to left + right - x, so the box lands on itself: in a
    // box from 10 to 30, x = 10 goes to 30. The translation has to come before the scale, or it
    // would itself be mirrored.
    p.translate(r.left() + r.right(), 0);
    p.scale(-1, 1);
    draw(p, r);
    p.restore();
}

// The body takes the left 48% of the box and is filled with the painter's current brush. The
// speaker symbols share it and put their marks to its right.
void speaker(QPainter& p, const QRectF& r)
{
    QPainterPath body;
    body.moveTo(r.left(), r.top() + r.height() * 0.35);
    body.lineTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.35);
    body.lineTo(r.left() + r.width() * 0.48, r.top() + r.height() * 0.08);
    body.lineTo(r.left() + r.width() * 0.48, r.bottom() - r.height() * 0.08);
    body.lineTo(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.35);
    body.lineTo(r.left(), r.bottom() - r.height() * 0.35);
    body.closeSubpath();
    p.drawPath(body);
}

void speakerWaves(QPainter& p, const QRectF& r)
{
    speaker(p, r);
    // A filled symbol arrives without a pen, so the waves' pen is made from the brush colour. It
    // has to be read before the brush is cleared below, because setting Qt::NoBrush loses the
    // colour.
    QPen pen(p.brush().color(), std::max(1.2, r.width() / 12), Qt::SolidLine, Qt::RoundCap);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Both arcs are centred at 55% of the width and at mid-height. Size 0.3 gives an ellipse from
    // 40% to 70% of the width, size 0.6 one from 25% to 85%.
    for (const double size : {0.3, 0.6}) {
        const QRectF arc(r.left() + r.width() * (0.55 - size / 2), r.center().y() - r.height() * size / 2,
            r.width() * size, r.height() * size);
        // Qt counts arc angles in sixteenths of a degree: from -50 degrees through 100 degrees,
        // the part that faces right.
        p.drawArc(arc, -50 * 16, 100 * 16);
    }
    p.restore();
}

void speakerSlash(QPainter& p, const QRectF& r)
{
    speaker(p, r);
    QPen pen(p.brush().color(), std::max(1.2, r.width() / 12), Qt::SolidLine, Qt::RoundCap);
    p.save();
    p.setPen(pen);
    // The mark is a cross of two strokes, in the space from 62% of the width to the right edge and
    // in the middle 40% of the height.
    p.drawLine(QPointF(r.left() + r.width() * 0.62, r.top() + r.height() * 0.3),
        QPointF(r.right(), r.bottom() - r.height() * 0.3));
    p.drawLine(QPointF(r.right(), r.top() + r.height() * 0.3),
        QPointF(r.left() + r.width() * 0.62, r.bottom() - r.height() * 0.3));
    p.restore();
}

void warningTriangle(QPainter& p, const QRectF& r)
{
    QPainterPath triangle;
    triangle.moveTo(r.center().x(), r.top() + r.height() * 0.05);
    triangle.lineTo(r.right(), r.bottom() - r.height() * 0.05);
    triangle.lineTo(r.left(), r.bottom() - r.height() * 0.05);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.save();
    // The mark is painted over the triangle in black, whatever colour the symbol has; it is not
    // cut out as in knockout().
    p.setPen(QPen(Qt::black, std::max(1.2, r.width() / 9), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.38),
        QPointF(r.center().x(), r.top() + r.height() * 0.66));
    // With a round cap a point is drawn as a dot as wide as the pen.
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.8));
    p.restore();
}

// The symbols named "….fill" that carry a mark inside their shape: the mark is cut out of it.
void knockout(QPainter& p, const QPainterPath& shape, const QPainterPath& mark, double width)
{
    // The stroker turns the lines of the mark into an area, which can then be subtracted from the
    // shape. What was behind the symbol shows through the hole, so the mark needs no colour of its
    // own. The result is filled with the current brush, so this suits symbols marked as filled in
    // the table.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.drawPath(shape.subtracted(stroker.createStroke(mark)));
}

QPainterPath disc(const QRectF& r)
{
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

double markWidth(const QRectF& r)
{
    // The floor keeps marks open in small boxes: 12 wide would give 1.33 and gets 1.4, while 18
    // wide gives 2.
    return std::max(1.4, r.width() / 9);
}

void checkmarkCircleFill(QPainter& p, const QRectF& r)
{
    QPainterPath check;
    check.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
    check.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
    check.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.34);
    knockout(p, disc(r), check, markWidth(r));
}

void xmarkCircleFill(QPainter& p, const QRectF& r)
{
    QPainterPath cross;
    // The cross covers the middle 36% of the disc's box.
    const QRectF s = r.adjusted(r.width() * 0.32, r.height() * 0.32, -r.width() * 0.32, -r.height() * 0.32);
    cross.moveTo(s.topLeft());
    cross.lineTo(s.bottomRight());
    cross.moveTo(s.topRight());
    cross.lineTo(s.bottomLeft());
    knockout(p, disc(r), cross, markWidth(r));
}

void arrowDownCircleFill(QPainter& p, const QRectF& r)
{
    QPainterPath arrow;
    const double midX = r.center().x();
    const double tip = r.top() + r.height() * 0.72;
    arrow.moveTo(midX, r.top() + r.height() * 0.25);
    arrow.lineTo(midX, tip);
    // The head is a subpath of its own, drawn through the tip in one go so that the stroker rounds
    // the join.
    arrow.moveTo(midX - r.width() * 0.2, tip - r.height() * 0.2);
    arrow.lineTo(midX, tip);
    arrow.lineTo(midX + r.width() * 0.2, tip - r.height() * 0.2);
    knockout(p, disc(r), arrow, markWidth(r));
}

// The fraction comes off each side, not off the whole: 0.3 of a box 20 wide leaves 8, from 6 to
// 14. A fraction of 0.5 would leave nothing.
QRectF inset(const QRectF& r, double fraction)
{
    return r.adjusted(
        r.width() * fraction, r.height() * fraction, -r.width() * fraction, -r.height() * fraction);
}

// A ring around a filled dot.
void recordCircle(QPainter& p, const QRectF& r)
{
    // The pen straddles its line, and the inset makes room for the outer half: in a box 20 wide
    // the pen is 2, the ring lies 1 inside, and its stroke ends at the edge of the box.
    p.drawEllipse(inset(r, 0.05));
    p.save();
    p.setBrush(p.pen().color());
    // Without the pen the dot keeps its exact size, 40% of the box.
    p.setPen(Qt::NoPen);
    p.drawEllipse(inset(r, 0.3));
    p.restore();
}

// A disc with a thin gap between its rim and its dot.
void recordCircleFill(QPainter& p, const QRectF& r)
{
    QPainterPath gap;
    // Stroking a closed ellipse gives a band, so the cut leaves both the rim outside it and the
    // dot inside it. At 20 wide the band is about 1.8 across, centred on a radius of 5.6.
    gap.addEllipse(inset(r, 0.22));
    knockout(p, disc(r), gap, markWidth(r) * 0.8);
}

void stopCircle(QPainter& p, const QRectF& r)
{
    p.drawEllipse(inset(r, 0.05));
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    // A square stop mark takes the middle 34% of the box inside the ring.
    p.drawRoundedRect(inset(r, 0.33), 1, 1);
    p.restore();
}

void infoCircle(QPainter& p, const QRectF& r)
{
    p.drawEllipse(inset(r, 0.05));
    const double midX = r.center().x();
    p.drawLine(QPointF(midX, r.top() + r.height() * 0.45), QPointF(midX, r.top() + r.height() * 0.74));
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(midX, r.top() + r.height() * 0.29), r.width() * 0.07, r.width() * 0.07);
    p.restore();
}

QPen dashed(const QPainter& p)
{
    QPen pen = p.pen();
    // The round caps that paint() sets would lengthen each dash by half a pen width at both ends
    // and shrink the gaps from 1.5 pen widths to 0.5.
    pen.setCapStyle(Qt::FlatCap);
    // Qt measures the pattern in pen widths: a pen of 2 gives dashes of 4 and gaps of 3.
    pen.setDashPattern({2, 1.5});
    return pen;
}

void rectangleDashed(QPainter& p, const QRectF& r)
{
    p.save();
    p.setPen(dashed(p));
    p.drawRect(r.adjusted(0, r.height() * 0.15, 0, -r.height() * 0.15));
    p.restore();
}

// The dashed area with a record dot on its lower right corner.
void rectangleDashedBadgeRecord(QPainter& p, const QRectF& r)
{
    p.save();
    p.setPen(dashed(p));
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.12, r.width() * 0.8, r.height() * 0.62));
    p.restore();
    const double badge = r.width() * 0.42;
    const QRectF dot(r.right() - badge, r.bottom() - badge, badge, badge);
    p.save();
    // The pen stays on here, so the dot is drawn one pen width larger than its rectangle: 8.4 plus
    // 2 in a box 20 wide. It covers the corner of the dashed area, which lies at 80% of the width
    // and 74% of the height.
    p.setBrush(p.pen().color());
    p.drawEllipse(dot);
    p.restore();
}

// A screen with the bar along its top and the dock along its bottom.
void menubarDockRectangle(QPainter& p, const QRectF& r)
{
    const QRectF screen = r.adjusted(0, r.height() * 0.12, 0, -r.height() * 0.12);
    p.drawRoundedRect(screen, 1.5, 1.5);
    p.drawLine(QPointF(screen.left(), screen.top() + screen.height() * 0.22),
        QPointF(screen.right(), screen.top() + screen.height() * 0.22));
    p.save();
    p.setBrush(p.pen().color());
    // The dock is a solid bar over the middle 40% of the screen's width, with a space of 16% of
    // the height below it.
    p.drawRoundedRect(QRectF(screen.left() + screen.width() * 0.3, screen.bottom() - screen.height() * 0.28,
                          screen.width() * 0.4, screen.height() * 0.12),
        0.5, 0.5);
    p.restore();
}

// A window with its title bar and the three buttons in it.
void macwindow(QPainter& p, const QRectF& r)
{
    const QRectF frame = r.adjusted(0, r.height() * 0.1, 0, -r.height() * 0.1);
    p.drawRoundedRect(frame, 2, 2);
    const double bar = frame.top() + frame.height() * 0.3;
    p.drawLine(QPointF(frame.left(), bar), QPointF(frame.right(), bar));
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    const double dot = frame.height() * 0.07;
    // The centres lie at 14%, 26% and 38% of the width, halfway between the frame's top and the
    // title line. The radius comes from the height alone.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(
            QPointF(frame.left() + frame.width() * (0.14 + 0.12 * i), (frame.top() + bar) / 2), dot, dot);
    p.restore();
}

// Two arrows chasing each other round a circle.
void arrowTriangleCirclepath(QPainter& p, const QRectF& r)
{
    const QRectF ring = inset(r, 0.12);
    // The arcs run from 20 to 160 and from 200 to 340 degrees, which leaves a gap of 40 degrees on
    // either side for the arrowheads.
    p.drawArc(ring, 20 * 16, 140 * 16);
    p.drawArc(ring, 200 * 16, 140 * 16);
    p.save();
    p.setBrush(p.pen().color());
    const double head = r.width() * 0.16;
    // These are the start angles of the two arcs above; a head stays on its arc only while the
    // numbers agree.
    for (const double degrees : {20.0, 200.0}) {
        const double a = qDegreesToRadians(degrees);
        // The sine is subtracted because Qt's arc angles run counter-clockwise while y grows
        // downwards.
        const QPointF end(ring.center().x() + ring.width() / 2 * std::cos(a),
            ring.center().y() - ring.height() / 2 * std::sin(a));
        // The tangent at the arc's start, pointing against the arc's direction of travel.
        const QPointF along(std::sin(a), std::cos(a));
        // At right angles to `along`, this points out from the centre, so the base of the head
        // lies across the ring. In a box 20 wide the head is 3.2 long and its base 5.12 wide.
        const QPointF across(along.y(), -along.x());
        QPainterPath triangle;
        triangle.moveTo(end + along * head);
        triangle.lineTo(end - across * head * 0.8);
        triangle.lineTo(end + across * head * 0.8);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    p.restore();
}

// Builds the closed outline of a toothed wheel with four points to a tooth: root, outer, outer,
// root. Both radii come from the width, so the wheel stays round in any box. The path has no hole;
// gear() and gearshape() each add theirs in their own way.
QPainterPath wheel(const QRectF& r, int teeth)
{
    const QPointF c = r.center();
    const double outer = r.width() * 0.48;
    const double root = r.width() * 0.36;
    QPainterPath path;
    for (int i = 0; i < teeth * 4; ++i) {
        // With 8 teeth a step is 11.25 degrees, and the first four points lie at -5.625, 5.625,
        // 16.875 and 28.125. Tips, flanks and gaps all span one step each.
        const double a = 2 * M_PI * (i - 0.5) / (teeth * 4);
        const double radius = (i % 4 == 1 || i % 4 == 2) ? outer : root;
        const QPointF point(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// A toothed wheel drawn in outline, with a hole in its middle.
void gear(QPainter& p, const QRectF& r)
{
    p.drawPath(wheel(r, 8));
    // An outline needs just another circle for the hole, whereas a filled wheel has to have it
    // subtracted.
    p.drawEllipse(r.center(), r.width() * 0.14, r.width() * 0.14);
}

// A solid wheel of six broad teeth with a round hole.
void gearshape(QPainter& p, const QRectF& r)
{
    QPainterPath hole;
    hole.addEllipse(r.center(), r.width() * 0.17, r.width() * 0.17);
    p.drawPath(wheel(r, 6).subtracted(hole));
}

// A ring open at the top with a bar through the opening.
void power(QPainter& p, const QRectF& r)
{
    p.drawArc(inset(r, 0.1), 120 * 16, -240 * 16);
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.05), QPointF(r.center().x(), r.center().y()));
}

// The looped square of the Command key.
void command(QPainter& p, const QRectF& r)
{
    const QRectF core = inset(r, 0.33);
    const double loop = r.width() * 0.25;
    QPainterPath path;
    path.addRect(core);
    for (const QPointF corner : {core.topLeft(), core.topRight(), core.bottomLeft(), core.bottomRight()}) {
        // Moves the loop's centre half a loop away from the middle on both axes. In a box 20 wide
        // the core starts at 6.6 and the loop is 5 across, so the top left circle is centred at
        // 4.1 and spans 1.6 to 6.6.
        const QPointF outward((corner.x() < r.center().x() ? -1 : 1) * loop / 2,
            (corner.y() < r.center().y() ? -1 : 1) * loop / 2);
        path.addEllipse(corner + outward, loop / 2, loop / 2);
    }
    p.drawPath(path);
}

// A camera body with its lens cone on the right.
void video(QPainter& p, const QRectF& r)
{
    const QRectF body(r.left(), r.top() + r.height() * 0.25, r.width() * 0.64, r.height() * 0.5);
    p.drawRoundedRect(body, 2, 2);
    QPainterPath lens;
    // The narrow end of the cone starts 4% of the width away from the body, so the two outlines
    // stay separate shapes.
    lens.moveTo(body.right() + r.width() * 0.04, r.center().y());
    lens.lineTo(r.right(), r.top() + r.height() * 0.3);
    lens.lineTo(r.right(), r.bottom() - r.height() * 0.3);
    lens.closeSubpath();
    p.drawPath(lens);
}

// Bars of a sound wave, tall in the middle.
void waveform(QPainter& p, const QRectF& r)
{
    const double heights[] = {0.3, 0.6, 0.95, 0.5, 0.75, 0.35, 0.2};
    const int count = static_cast<int>(std::size(heights));
    for (int i = 0; i < count; ++i) {
        // The half step centres each bar in its share of the width: with seven bars in a box 14
        // wide they stand at 1, 3, 5 and so on to 13. The count follows the array, so a height can
        // be added there alone.
        const double x = r.left() + r.width() * (i + 0.5) / count;
        const double half = r.height() * heights[i] / 2;
        p.drawLine(QPointF(x, r.center().y() - half), QPointF(x, r.center().y() + half));
    }
}

// An open hand, palm out: four raised fingers, the thumb to the side.
void handRaised(QPainter& p, const QRectF& r)
{
    const double finger = r.width() * 0.14;
    const double tops[] = {0.22, 0.08, 0.1, 0.24};
    const double palmTop = r.top() + r.height() * 0.5;
    QPainterPath hand;
    for (int i = 0; i < 4; ++i) {
        const double x = r.left() + r.width() * 0.2 + i * finger * 1.12;
        // Each finger reaches one finger width past the top of the palm, so its rounded lower end
        // is hidden inside the palm once the shapes are merged.
        hand.addRoundedRect(QRectF(x, r.top() + r.height() * tops[i], finger,
                                palmTop - r.top() - r.height() * tops[i] + finger),
            finger / 2, finger / 2);
    }
    // The palm is as wide as the row of fingers: three steps of 1.12 and one finger make 4.36.
    // Changing the spacing means changing this number too.
    hand.addRoundedRect(
        QRectF(r.left() + r.width() * 0.2, palmTop, finger * 4.36, r.bottom() - palmTop), finger, finger);
    QPainterPath thumb;
    thumb.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.78);
    thumb.lineTo(r.left() + r.width() * 0.05, r.top() + r.height() * 0.52);
    // Merging the overlapping shapes first keeps their inner edges from being stroked across the
    // hand.
    p.drawPath(hand.simplified());
    p.drawPath(thumb);
}

// `filled` tells paint() which tool to prepare, and the drawing function relies on it: with the
// wrong flag a solid shape would come out as an outline, or a line symbol made of drawLine() calls
// would not show.
struct Entry {
    Draw draw;
    bool filled;
};

const std::map<QString, Entry>& table()
{
    // Built at the first call and shared by all later ones. A new symbol needs its function and an
    // entry here, with the flag that fits how the function draws.
    static const std::map<QString, Entry> entries {
        {"circle.fill", {circleFill, true}},
        {"pause.fill", {pauseFill, true}},
        {"play.fill", {playFill, true}},
        {"stop.fill", {stopFill, true}},
        {"xmark", {xmark, false}},
        {"slider.horizontal.3", {sliders, false}},
        {"doc.on.doc", {documents, false}},
        {"square.and.arrow.up", {shareArrow, false}},
        {"folder", {folder, false}},
        {"film", {film, false}},
        {"sidebar.leading", {sidebarLeading, false}},
        {"arrow.uturn.backward", {uturn, false}},
        {"arrow.uturn.forward", {mirrored<uturn>, false}},
        {"scissors", {scissors, false}},
        {"trash", {trash, false}},
        {"crop", {crop, false}},
        {"arrow.down.document", {downDocument, false}},
        {"backward.frame.fill", {frameStep, true}},
        {"forward.frame.fill", {mirrored<frameStep>, true}},
        {"speaker.wave.2.fill", {speakerWaves, true}},
        {"speaker.slash.fill", {speakerSlash, true}},
        {"exclamationmark.triangle.fill", {warningTriangle, true}},
        {"checkmark.circle.fill", {checkmarkCircleFill, true}},
        {"xmark.circle.fill", {xmarkCircleFill, true}},
        {"arrow.down.circle.fill", {arrowDownCircleFill, true}},
        {"record.circle", {recordCircle, false}},
        {"record.circle.fill", {recordCircleFill, true}},
        {"stop.circle", {stopCircle, false}},
        {"info.circle", {infoCircle, false}},
        {"rectangle.dashed", {rectangleDashed, false}},
        {"rectangle.dashed.badge.record", {rectangleDashedBadgeRecord, false}},
        {"menubar.dock.rectangle", {menubarDockRectangle, false}},
        {"macwindow", {macwindow, false}},
        {"arrow.triangle.2.circlepath", {arrowTriangleCirclepath, false}},
        {"gear", {gear, false}},
        {"gearshape", {gearshape, true}},
        {"power", {power, false}},
        {"command", {command, false}},
        {"video", {video, false}},
        {"waveform", {waveform, false}},
        {"hand.raised", {handRaised, false}},
    };
    return entries;
}

} // namespace

// Looks in the same table as paint(), by exact and case-sensitive name, so a name that passes here
// can be painted.
bool isKnown(const QString& name)
{
    return table().contains(name);
}

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color)
{
    const auto it = table().find(name);
    // An unknown name is a programming error: qFatal() ends the program, so the iterator is valid
    // from here on.
    if (it == table().end())
        qFatal("Symbol: no drawing named \"%s\"", qPrintable(name));
    // Whatever a drawing function changes on the painter ends with the restore below, and the
    // caller's state comes back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (it->second.filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        // A tenth of the width, but at least 1.2: a box 12 wide gets 1.2 and one 20 wide gets 2.
        // Nothing clips to the box, so a line drawn along its edge reaches half a pen width
        // outside.
        painter.setPen(
            QPen(color, std::max(1.2, box.width() / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    it->second.draw(painter, box);
    painter.restore();
}

} // namespace Symbol
