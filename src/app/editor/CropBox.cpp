/*
 * Shows the model's crop over the picture and lets the pointer change it. The crop is held in
 * fractions of the picture, from 0 to 1, and is converted to widget coordinates for drawing and
 * for finding what was pressed. A press stores the matching operation, resize or offset, in
 * m_apply; each move runs it on the crop as it was at the start, clamps the result and passes it
 * to m_drag. A set m_apply is what marks a drag in progress, and ended clears it.
 */
#include "app/editor/CropBox.h"

#include "app/editor/EditorModel.h"
#include "app/editor/PlayerView.h"

#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CropBox::CropBox(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_drag(model, [this] {
        // With no operation set, further moves and the release do nothing until the next press.
        m_apply = nullptr;
        m_startCrop.reset();
    })
{
    m_drag.watch(*this);
    connect(&model, &EditorModel::editChanged, this, qOverload<>(&QWidget::update));
}

Rect CropBox::resize(Corner corner, const Rect& r, double dx, double dy)
{
    double minX = r.minX();
    double minY = r.minY();
    double maxX = r.maxX();
    double maxY = r.maxY();
    switch (corner) {
    case Corner::topLeft:
        minX += dx;
        minY += dy;
        break;
    case Corner::topRight:
        maxX += dx;
        minY += dy;
        break;
    case Corner::bottomLeft:
        minX += dx;
        maxY += dy;
        break;
    case Corner::bottomRight:
        maxX += dx;
        maxY += dy;
        break;
    }
    const double x0 = std::max(minX, 0.0);
    const double y0 = std::max(minY, 0.0);
    const double x1 = std::min(maxX, 1.0);
    const double y1 = std::min(maxY, 1.0);
    // The minimum is kept by holding the dragged left or top edge back. With a crop from 0.2 to
    // 0.6 whose left edge is dragged to 0.7, x becomes min(0.7, 0.55) = 0.55 and the width 0.05,
    // so the right edge stays at 0.6.
    return {std::min(x0, x1 - kMinimum), std::min(y0, y1 - kMinimum), std::max(x1 - x0, kMinimum),
        std::max(y1 - y0, kMinimum)};
}

Rect CropBox::offset(const Rect& r, double dx, double dy)
{
    // The result may reach outside the picture; changed passes it through clamp, which pushes it
    // back without changing its size.
    return {r.minX() + dx, r.minY() + dy, r.width(), r.height()};
}

Rect CropBox::clamp(const Rect& r)
{
    const double width = std::min(std::max(r.width(), kMinimum), 1.0);
    const double height = std::min(std::max(r.height(), kMinimum), 1.0);
    // The upper limit depends on the width settled above, which is at most 1, so the limit is
    // never negative. A crop 0.4 wide moved to 0.8 comes back to 0.6.
    const double x = std::min(std::max(r.minX(), 0.0), 1 - width);
    const double y = std::min(std::max(r.minY(), 0.0), 1 - height);
    return {x, y, width, height};
}

Rect CropBox::crop() const
{
    // An edit without a crop counts as the whole picture, so there is always a rectangle to draw
    // and to drag.
    return m_model.edit().crop().value_or(Rect(0, 0, 1, 1));
}

QRectF CropBox::videoRect() const
{
    return PlayerView::fit(QRectF(rect()), m_model.pictureSize());
}

QRectF CropBox::cropRect() const
{
    const QRectF v = videoRect();
    const Rect c = crop();
    // With the picture 640 wide and its left side at 80, a crop that starts at 0.25 is drawn from
    // 80 + 160 = 240.
    return {v.left() + c.minX() * v.width(), v.top() + c.minY() * v.height(), c.width() * v.width(),
        c.height() * v.height()};
}

QPointF CropBox::handleCentre(Corner corner) const
{
    const QRectF c = cropRect();
    switch (corner) {
    case Corner::topLeft:
        return c.topLeft();
    case Corner::topRight:
        return c.topRight();
    case Corner::bottomLeft:
        return c.bottomLeft();
    case Corner::bottomRight:
        break;
    }
    return c.bottomRight();
}

void CropBox::paintEvent(QPaintEvent*)
{
    const QRectF v = videoRect();
    if (v.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF c = cropRect();
    QPainterPath dimmed;
    // The crop lies within both rectangles, so the odd-even rule leaves it unpainted and only the
    // surroundings are dimmed.
    dimmed.setFillRule(Qt::OddEvenFill);
    dimmed.addRect(v);
    dimmed.addRect(c);
    painter.fillPath(dimmed, QColor(0, 0, 0, 140));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(c);
    painter.setPen(Qt::NoPen);
    for (const Corner corner : kCorners) {
        QRectF handle(0, 0, kHandleSize, kHandleSize);
        handle.moveCenter(handleCentre(corner));
        painter.setBrush(QColor(0, 0, 0, 84));
        painter.drawEllipse(handle.adjusted(-1.5, -1.5, 1.5, 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(handle);
    }
}

void CropBox::mousePressEvent(QMouseEvent* event)
{
    // A drag whose release went astray ends before the next begins.
    ended();
    // Kept for the whole drag, because changed divides by its width and height. The check for an
    // empty picture below prevents a division by zero there.
    m_video = videoRect();
    if (event->button() != Qt::LeftButton || m_video.isEmpty())
        return;
    const QPointF at = event->position();
    // Handles lie above the move area, the last one on top.
    for (auto it = kCorners.rbegin(); it != kCorners.rend(); ++it) {
        QRectF handle(0, 0, kHandleSize, kHandleSize);
        handle.moveCenter(handleCentre(*it));
        QPainterPath circle;
        circle.addEllipse(handle);
        // Only the round handle counts, not the corners of the square around it.
        if (circle.contains(at)) {
            const Corner corner = *it;
            m_apply = [corner](const Rect& r, double dx, double dy) { return resize(corner, r, dx, dy); };
            break;
        }
    }
    // Tested after the handles, since a quarter of each handle lies over the crop and has to
    // resize it, not move it.
    if (!m_apply && cropRect().contains(at))
        m_apply = &CropBox::offset;
    if (!m_apply)
        return;
    m_press = at;
    // The drag opens at the press with no movement, which records the starting crop at once.
    changed({0, 0});
}

void CropBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_apply && !(event->buttons() & Qt::LeftButton))
        ended(); // released where this box did not hear it
    else if (m_apply)
        changed(event->position() - m_press);
}

void CropBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_apply && event->button() == Qt::LeftButton)
        ended();
}

void CropBox::changed(const QPointF& translation)
{
    // The first call of a drag stores the crop and later calls reuse it. The translation is
    // measured from the press, so applying it to the current crop would add the same movement
    // repeatedly.
    const Rect start = m_startCrop.value_or(crop());
    m_startCrop = start;
    // Points become fractions of the picture: 64 points on a picture 640 wide are 0.1. Needs
    // m_apply to be set and m_video not to be empty, as mousePressEvent ensures.
    const Rect r = m_apply(start, translation.x() / m_video.width(), translation.y() / m_video.height());
    EditDecision next = m_drag.start();
    next.setCrop(clamp(r));
    m_drag.move(next);
}

void CropBox::ended()
{
    m_apply = nullptr;
    m_startCrop.reset();
    m_drag.end();
}
