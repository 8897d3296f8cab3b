#pragma once

#include <QWidget>

class QPainterPath;

// A dashed white line with a soft dark edge, drawn 1 point in from the panel's edges.
class OutlineView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The dashes as a filled outline, at the given stroke width, in view coordinates.
    QPainterPath dashes(double width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
