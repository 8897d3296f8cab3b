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
        const double y = r.top() + r.height() * (0.2 + 0.3 * i);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        const QPointF knob(r.left() + r.width() * knobs[i], y);
        p.save();
        p.setBrush(p.pen().color());
        p.drawEllipse(knob, r.width() * 0.1, r.width() * 0.1);
        p.restore();
    }
}

void documents(QPainter& p, const QRectF& r)
{
    const QSizeF sheet(r.width() * 0.62, r.height() * 0.78);
    p.drawRoundedRect(QRectF(r.topLeft(), sheet), 1.5, 1.5);
    p.drawRoundedRect(QRectF(r.bottomRight() - QPointF(sheet.width(), sheet.height()), sheet), 1.5, 1.5);
}

void shareArrow(QPainter& p, const QRectF& r)
{
    const double midX = r.center().x();
    QPainterPath box;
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
    const double edge = strip.width() * 0.18;
    p.drawLine(QPointF(strip.left() + edge, strip.top()), QPointF(strip.left() + edge, strip.bottom()));
    p.drawLine(QPointF(strip.right() - edge, strip.top()), QPointF(strip.right() - edge, strip.bottom()));
    for (int i = 1; i < 4; ++i) {
        const double y = strip.top() + strip.height() * i / 4;
        p.drawLine(QPointF(strip.left(), y), QPointF(strip.left() + edge, y));
        p.drawLine(QPointF(strip.right() - edge, y), QPointF(strip.right(), y));
    }
}

struct Entry {
    Draw draw;
    bool filled;
};

const std::map<QString, Entry>& table()
{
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
    };
    return entries;
}

} // namespace

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color)
{
    const auto it = table().find(name);
    if (it == table().end())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (it->second.filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        painter.setPen(
            QPen(color, std::max(1.2, box.width() / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    it->second.draw(painter, box);
    painter.restore();
}

} // namespace Symbol
