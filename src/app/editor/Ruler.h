#pragma once

#include <optional>
#include <QWidget>
#include <vector>

// The time ruler over the clip strip: a tick with its time every step seconds of the output, the
// step chosen so that ticks stand at least 64 points apart. Pressing or dragging on it asks for
// the playhead to follow the pointer.
class Ruler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;
    static constexpr double kMinimumSpacing = 64;

    explicit Ruler(QWidget* parent = nullptr);

    // duration in output seconds; scale in points per output second.
    void setScale(double duration, double scale);
    double scale() const { return m_scale; }

    // The first of 1, 2, 5, 10, 15, 30, 60, 120, 300 and 600 s whose ticks stand at least
    // kMinimumSpacing apart; 1200 s when none does.
    static double tickStep(double scale);
    // The ticks' times: 0, step, 2 × step, … up to and including duration.
    static std::vector<double> ticks(double duration, double scale);
    // Where the label of the tick at x starts: just right of the tick, or just left of it when it
    // would run past the ruler's end; none when it fits neither way without touching the label
    // before it, which ends at previousEnd. A label is never drawn cut.
    static std::optional<double> labelLeft(
        double x, double labelWidth, double rulerWidth, double previousEnd);

signals:
    // At the press and at every move while it is held: the output time under the pointer.
    void scrubbed(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void scrub(double x);

    double m_duration = 0;
    double m_scale = 1;
};
