#pragma once

#include "app/editor/LiveDrag.h"
#include "kit/Rect.h"

#include <array>
#include <functional>
#include <optional>
#include <QRectF>
#include <QWidget>

class EditorModel;

// The overlay over the player while crop mode is on: the edit's crop outlined on the picture,
// the picture outside it dimmed. Dragging inside the crop moves it, dragging a corner handle
// resizes it (no aspect lock). Every drag writes the edit live and ends as one undo step; the
// crop always stays inside the picture and at least kMinimum of it on each side.
class CropBox : public QWidget {
    Q_OBJECT
public:
    enum class Corner { topLeft, topRight, bottomLeft, bottomRight };
    static constexpr std::array<Corner, 4> kCorners {
        Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight};
    static constexpr double kMinimum = 0.05;
    static constexpr double kHandleSize = 12;

    explicit CropBox(EditorModel& model, QWidget* parent = nullptr);

    // Moves the two edges that meet at the corner by the offsets (normalised), keeping them in
    // the unit square and kMinimum apart.
    static Rect resize(Corner corner, const Rect& r, double dx, double dy);
    // Moves the rectangle, keeping its size.
    static Rect offset(const Rect& r, double dx, double dy);
    // At least kMinimum on each side and wholly inside the unit square; the size is settled first.
    static Rect clamp(const Rect& r);

    // The picture in the box (V) and the crop on it (C), in the box's coordinates.
    QRectF videoRect() const;
    QRectF cropRect() const;
    // The centre of a corner's handle.
    QPointF handleCentre(Corner corner) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    using Apply = std::function<Rect(const Rect&, double, double)>;

    Rect crop() const;
    void changed(const QPointF& translation);
    void ended();

    EditorModel& m_model;
    // The crop at the start of the drag in progress.
    std::optional<Rect> m_startCrop;
    Apply m_apply;
    QRectF m_video;
    QPointF m_press;
    LiveDrag m_drag; // last: a drag the box holds ends while the box is whole
};
