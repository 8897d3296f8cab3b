#pragma once

#include "app/editor/LiveDrag.h"
#include "kit/Clip.h"
#include "kit/EditDecision.h"

#include <optional>
#include <QWidget>

class EditorModel;
class TrimHandle;

// One kept clip in the timeline's clip row: its filmstrip, a border that marks the selection and
// a trim handle on each edge. A click selects the clip and moves the playhead to the clicked
// point; dragging a handle trims the clip live, and the whole drag is one undo step.
class ClipView : public QWidget {
    Q_OBJECT
public:
    enum class Edge { leading, trailing };

    // Neighbouring clips stand twice this apart.
    static constexpr int kPadding = 1;
    // A clip never draws narrower.
    static constexpr double kMinimumWidth = 8;
    static constexpr int kHandleWidth = 12;
    static constexpr double kCornerRadius = 8;

    ClipView(EditorModel& model, QWidget* parent = nullptr);

    // width: the clip's output length in points.
    void setClip(const Clip& clip, int index, double width);
    const Clip& clip() const { return m_clip; }
    double outputWidth() const { return m_width; }
    // The width the view takes in the row, padding included.
    int paddedWidth() const;
    bool selected() const;
    QWidget* handle(Edge edge) const;

    // The output time a click at x (in the view, padding included) points at.
    static double tapTime(const EditDecision& edit, int index, const Clip& clip, double width, double x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TrimHandle;

    void tap(double x);
    // dx: the drag's horizontal translation since the press, in points.
    void trimMoved(Edge edge, double dx);
    void trimEnded();
    void placeHandles();

    EditorModel& m_model;
    Clip m_clip {0, 0};
    int m_index = 0;
    double m_width = 0;
    // Points per output second, frozen at a trim drag's first change.
    std::optional<double> m_trimScale;
    bool m_pressed = false;
    TrimHandle* m_leading;
    TrimHandle* m_trailing;
    LiveDrag m_drag; // last: a trim the view holds ends while the view is whole
};
