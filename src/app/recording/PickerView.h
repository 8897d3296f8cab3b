#pragma once

#include "kit/Rect.h"

#include <QPixmap>
#include <QWidget>

class SelectionOverlay;

// The picker's content on one screen: the dim, the area being dragged with its size, or the
// window under the pointer, and the hint. Every decision reads the overlay.
class PickerView : public QWidget {
    Q_OBJECT
public:
    // screenshot: the screen as it was when the picker opened, shown dimmed when no compositor
    // can show the live screen through a translucent window; null otherwise.
    PickerView(SelectionOverlay& overlay, QPixmap screenshot, QWidget* parent = nullptr);

    QString hint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A global rectangle in this view's coordinates.
    QRectF toView(const Rect& global) const;
    void label(QPainter& painter, const QString& text, QPointF centre) const;
    void updateCursor();

    SelectionOverlay& m_overlay;
    QPixmap m_screenshot;
};
