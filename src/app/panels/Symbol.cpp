/*
 * Draws small symbols by looking a name up in a table of drawing functions. paint() prepares the
 * painter first: filled symbols get a brush and no pen, outlined ones a pen and no brush. The
 * drawing functions rely on that state and take their positions as fractions of the box, so they
 * scale with it. A function that needs another pen or brush takes the colour from the one that was
 * set, except for the black warning mark, and restores the painter afterwards.
 */
#include "app/panels/Symbol.h"

#include <functional>
#include <map>
#include <QPainter>
#include <QPainterPath>

namespace Symbol {

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

void circleFill(QPainter& p, const QRectF& r)
{
    p.drawEllipse(r);
}

void pauseFill(QPainter& p, const QRectF& r)
{
    // In a box 20 wide the bars are 6 wide and start at 2.4 and 11.6, which leaves a gap of 3.2.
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
    // A tenth off each side leaves a square of 80% of the box.
    p.drawRoundedRect(
        r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.1, -r.height() * 0.1), 2, 2);
}

void xmark(QPainter& p, const QRectF& r)
{
    // The inset leaves room for the round line ends: in a box of 20 the pen is 2 wide and reaches
    // 1 past each end, while the inset is 3.
    const QRectF s = r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
    p.drawLine(s.topLeft(), s.bottomRight());
    p.drawLine(s.topRight(), s.bottomLeft());
}

void sliders(QPainter& p, const QRectF& r)
{
    // Knob positions along the three lines, from top to bottom, as fractions of the width.
    const double knobs[] = {0.7, 0.3, 0.55};
    for (int i = 0; i < 3; ++i) {
        // The lines lie at 20%, 50% and 80% of the height.
        const double y = r.top() + r.height() * (0.2 + 0.3 * i);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        const QPointF knob(r.left() + r.width() * knobs[i], y);
        p.save();
        // Outlined symbols come with no brush, so a solid knob has to borrow the pen's colour; the
        // restore keeps the fill from leaking out of this step.
        p.setBrush(p.pen().color());
        p.drawEllipse(knob, r.width() * 0.1, r.width() * 0.1);
        p.restore();
    }
}

void documents(QPainter& p, const QRectF& r)
{
    // Two equal sheets in opposite corners. In a box of 20 each is 12.4 by 15.6 and the second
    // starts at (7.6, 4.4), so they overlap and both outlines show in full.
    const QSizeF sheet(r.width() * 0.62, r.height() * 0.78);
    p.drawRoundedRect(QRectF(r.topLeft(), sheet), 1.5, 1.5);
    p.drawRoundedRect(QRectF(r.bottomRight() - QPointF(sheet.width(), sheet.height()), sheet), 1.5, 1.5);
}

void shareArrow(QPainter& p, const QRectF& r)
{
    const double midX = r.center().x();
    QPainterPath box;
    // The box is left open at the top, with a gap of 30% of the width around the middle for the
    // arrow's shaft. It must be drawn without a brush, since filling would close the path.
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
    // The tab's upper edge; the rest of the folder's top lies 13% of the height lower, reached by
    // the slope between 38% and 48% of the width.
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
    const double edge = strip.width() * 0.18;
    p.drawLine(QPointF(strip.left() + edge, strip.top()), QPointF(strip.left() + edge, strip.bottom()));
    p.drawLine(QPointF(strip.right() - edge, strip.top()), QPointF(strip.right() - edge, strip.bottom()));
    // Three marks on each side cut the edges into four cells: in a box of 20 the strip runs from 2
    // to 18 and the marks lie at 6, 10 and 14.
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
    // The divider sets off the left 36% of the frame.
    const double split = frame.left() + frame.width() * 0.36;
    p.drawLine(QPointF(split, frame.top()), QPointF(split, frame.bottom()));
}

// A U-turn arrow pointing left.
void uturn(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.15, r.top() + r.height() * 0.35);
    path.lineTo(r.left() + r.width() * 0.65, r.top() + r.height() * 0.35);
    // The arc starts at the top middle of its rectangle, x 65% and y 35%, exactly where the line
    // before it ends, so no extra joint appears. The negative sweep runs clockwise round the right
    // side to the bottom middle, at y 85%.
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
    // Taken from the width for both directions, so the rings stay round in a box that is not
    // square.
    const double ring = r.width() * 0.3;
    p.drawEllipse(QRectF(r.left(), r.bottom() - ring, ring, ring));
    p.drawEllipse(QRectF(r.right() - ring, r.bottom() - ring, ring, ring));
    // Each blade starts within the square of one ring and ends near the opposite upper corner, so
    // the two cross.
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
    // The can narrows towards the bottom, from 18% to 25% in from each side. Its path stays open
    // at the top because the lid line already runs there.
    can.moveTo(r.left() + r.width() * 0.18, lid);
    can.lineTo(r.left() + r.width() * 0.25, r.bottom());
    can.lineTo(r.right() - r.width() * 0.25, r.bottom());
    can.lineTo(r.right() - r.width() * 0.18, lid);
    p.drawPath(can);
}

void crop(QPainter& p, const QRectF& r)
{
    // One inset for both axes, so the two corners of the symbol sit equally far from the edges
    // they follow.
    const double inset = r.width() * 0.22;
    QPainterPath path;
    path.moveTo(r.left() + inset, r.top());
    path.lineTo(r.left() + inset, r.bottom() - inset);
    path.lineTo(r.right(), r.bottom() - inset);
    // Begins a second, separate corner; without this move a line would join it to the first.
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
    // The arrow's point, at three quarters of the sheet; both barbs rise from here.
    const double tip = sheet.top() + sheet.height() * 0.75;
    p.drawLine(QPointF(midX, sheet.top() + sheet.height() * 0.2), QPointF(midX, tip));
    p.drawLine(QPointF(midX, tip), QPointF(midX - sheet.width() * 0.25, tip - sheet.height() * 0.18));
    p.drawLine(QPointF(midX, tip), QPointF(midX + sheet.width() * 0.25, tip - sheet.height() * 0.18));
}

// A bar and a triangle pointing left, away from it.
void frameStep(QPainter& p, const QRectF& r)
{
    // The bar ends at 26% of the width and the triangle begins at 32%, which leaves a gap of 1.2
    // in a box of 20.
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
    // The scale acts on the points before this shift, so x becomes left + right - x. In a box from
    // 10 to 30, x 13 is flipped to -13 and moved to 27, and the box lands on itself.
    p.translate(r.left() + r.right(), 0);
    p.scale(-1, 1);
    draw(p, r);
    p.restore();
}

// Keeps to the left 48% of the box, so that waves or a cross can be added on the right.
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
    // A filled symbol has no pen, so the line colour comes from the brush; it is read before the
    // brush is removed below. The speaker is drawn first, while there is still no outline.
    QPen pen(p.brush().color(), std::max(1.2, r.width() / 12), Qt::SolidLine, Qt::RoundCap);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const double size : {0.3, 0.6}) {
        // Both circles share a centre at 55% of the width; their right edges reach 70% and 85%.
        const QRectF arc(r.left() + r.width() * (0.55 - size / 2), r.center().y() - r.height() * size / 2,
            r.width() * size, r.height() * size);
        // Qt counts arc angles in sixteenths of a degree: from -50 degrees over 100, so the curve
        // is even above and below the middle.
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
    // Two crossing strokes between 62% of the width and the right edge, clear of the speaker.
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
    // The mark is black whatever colour was asked for, to stand out from the filled triangle.
    p.setPen(QPen(Qt::black, std::max(1.2, r.width() / 9), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.38),
        QPointF(r.center().x(), r.top() + r.height() * 0.66));
    // The round cap turns this point into a dot as wide as the pen.
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.8));
    p.restore();
}

// A drawing function and the painter state it expects: filled means brush only, otherwise pen
// only. A wrong flag changes how the shape looks and which colour source its helper lines find.
struct Entry {
    Draw draw;
    bool filled;
};

const std::map<QString, Entry>& table()
{
    // Built on the first call and kept, so the iterators that paint() compares come from the same
    // map.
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
    };
    return entries;
}

} // namespace

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color)
{
    const auto it = table().find(name);
    // Leaves before the painter is saved or changed.
    if (it == table().end())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (it->second.filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        // A tenth of the width, but at least 1.2 so small symbols stay legible: 16 gives 1.6,
        // while 10 gives 1.2.
        painter.setPen(
            QPen(color, std::max(1.2, box.width() / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    it->second.draw(painter, box);
    painter.restore();
}

} // namespace Symbol
