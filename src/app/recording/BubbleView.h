#pragma once

#include "kit/Rect.h"

#include <optional>
#include <QImage>
#include <QWidget>

class CameraBubble;
class QMenu;

// The bubble's content: the camera picture cut to a circle, mirrored, with a white rim. A press
// near the rim resizes the bubble, anywhere else moves it.
class BubbleView : public QWidget {
    Q_OBJECT
public:
    // The outer ring, in points, where a press resizes.
    static constexpr double kRim = 12;

    explicit BubbleView(CameraBubble& bubble, QWidget* parent = nullptr);

    // The context menu as it would be shown now.
    QMenu* makeMenu();
    void pickSize(double diameter);
    void hideCamera();

    // Pointer handling with the pointer in global points.
    void pressAt(Rect::Point mouse);
    void dragTo(Rect::Point mouse);
    void release();
    void scrollBy(double delta);
    void magnify(double magnification);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct DragStart {
        Rect::Point mouse;
        Rect frame;
        bool resizing;
    };

    void resizeTo(double diameter);

    CameraBubble& m_bubble;
    QImage m_picture;
    std::optional<DragStart> m_dragStart;
};
