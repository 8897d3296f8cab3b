#pragma once

#include "kit/ClipId.h"

#include <QWidget>
#include <unordered_map>
#include <vector>

class ClipView;
class EditorModel;
class Ruler;

// The bottom row of an editor window: the edited result drawn to scale across the whole width
// (no zoom, no scrolling), the ruler on top, one clip view per kept clip below it and the red
// playhead over both. Times are output seconds.
class EditorTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowSpacing = 4;
    static constexpr int kPlayheadWidth = 2;

    explicit EditorTimeline(EditorModel& model, QWidget* parent = nullptr);

    // Points per output second for a width: the whole output always fits it.
    static double scaleFor(double width, double outputDuration);
    // The playhead's left edge: never outside the timeline, so it is always wholly visible.
    static double playheadX(double scale, double time, double width);

    double scale() const { return m_scale; }
    Ruler* ruler() const { return m_ruler; }
    QWidget* playhead() const { return m_playhead; }
    // In play order.
    std::vector<ClipView*> clipViews() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void movePlayhead();

    EditorModel& m_model;
    Ruler* m_ruler;
    QWidget* m_playhead;
    // By clip id, so a clip being trimmed keeps its view (and its drag) while the row re-lays.
    std::unordered_map<ClipId, ClipView*> m_views;
    std::vector<ClipId> m_order;
    double m_scale = 1;
};
