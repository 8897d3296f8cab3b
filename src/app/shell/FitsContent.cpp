#include "app/shell/FitsContent.h"

#include <algorithm>
#include <cmath>
#include <QEvent>

FitsContent::FitsContent(int max, QWidget* content, QWidget* parent)
    : QScrollArea(parent)
    , m_max(max)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setWidget(content);
    // A content without a layout of its own reports a new size hint to its parent, the viewport.
    content->installEventFilter(this);
    viewport()->installEventFilter(this);
    follow();
}

std::optional<int> FitsContent::next(std::optional<int> height, double reported)
{
    if (!std::isfinite(reported))
        return height;
    const int value = static_cast<int>(std::ceil(std::clamp(reported, 0.0, 1e6)));
    if (std::abs(value - height.value_or(0)) >= 1)
        return value;
    return height;
}

QSize FitsContent::sizeHint() const
{
    QSize size = QScrollArea::sizeHint();
    // As wide as the content: a scroll bar, when one shows, covers part of the content's margin
    // rather than widen the window and push the content off centre.
    if (widget())
        size.setWidth(widget()->sizeHint().width());
    if (m_height)
        size.setHeight(std::min(*m_height, m_max));
    return size;
}

QSize FitsContent::minimumSizeHint() const
{
    return sizeHint();
}

bool FitsContent::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == widget() || watched == viewport())
        && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        follow();
    return QScrollArea::eventFilter(watched, event);
}

void FitsContent::follow()
{
    if (!widget())
        return;
    const std::optional<int> height = next(m_height, widget()->sizeHint().height());
    if (height == m_height)
        return;
    // Through the size hint with a fixed vertical policy, not a fixed height: a page that is not
    // shown must not keep its container as tall as itself.
    m_height = height;
    updateGeometry();
}
