/*
 * Draws a strip of labelled time ticks and turns pointer positions on it back into output times.
 * setScale stores the length and the scale that painting and scrubbing share, so a tick drawn at
 * scale × t and the time emitted for that x agree. The static functions use no widget state;
 * paintEvent chains them, taking the ticks from left to right because each label's place depends
 * on where the one before it ended.
 */
#include "app/editor/Ruler.h"

#include "app/editor/EditorColors.h"
#include "app/panels/TextStyle.h"
#include "kit/Clock.h"
#include "kit/Numeric.h"

#include <array>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Must stay in ascending order: tickStep returns the first entry that is wide enough.
constexpr std::array<double, 10> kSteps {1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
constexpr double kLastStep = 1200;
constexpr double kTickHeight = 8;
constexpr double kLabelInset = 3;
constexpr double kLabelCentre = 6;

} // namespace

Ruler::Ruler(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setFont(TextStyle::monospacedDigits(TextStyle::sized(9, QFont::Normal)));
}

void Ruler::setScale(double duration, double scale)
{
    if (duration == m_duration && scale == m_scale)
        return;
    m_duration = duration;
    m_scale = scale;
    update();
}

double Ruler::tickStep(double scale)
{
    // At 10 points per second a 5 s step gives 50 points, too close, and 10 s gives 100, so 10 is
    // returned. A scale of zero or below fits no step and ends at kLastStep.
    for (const double step : kSteps) {
        if (scale * step >= kMinimumSpacing)
            return step;
    }
    return kLastStep;
}

std::vector<double> Ruler::ticks(double duration, double scale)
{
    std::vector<double> times;
    // An infinite duration would keep the loop below from ending. A negative duration passes this
    // check but still yields no ticks.
    if (!std::isfinite(duration) || !std::isfinite(scale))
        return times;
    const double step = tickStep(scale);
    // Multiples, not a running sum, so the last tick lands on the end exactly (also a length a
    // hair short of it from adding up clips).
    for (int k = 0; k * step <= duration + Numeric::kTimeSlack; ++k)
        times.push_back(k * step);
    return times;
}

std::optional<double> Ruler::labelLeft(double x, double labelWidth, double rulerWidth, double previousEnd)
{
    if (x + kLabelInset + labelWidth <= rulerWidth)
        return x + kLabelInset;
    // With x = 100, a label 30 wide and a ruler of 120, the right side would end at 133, so the
    // label starts at 67, provided the previous one ended at 64 or before.
    const double inside = x - kLabelInset - labelWidth;
    if (inside >= 0 && inside >= previousEnd + kLabelInset)
        return inside;
    return std::nullopt;
}

void Ruler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = EditorColors::secondary(palette());
    const double h = height();
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    // Starts one inset before the ruler, so that a first label put left of its tick may begin at
    // 0.
    double previousEnd = -kLabelInset;
    for (const double t : ticks(m_duration, m_scale)) {
        const double x = m_scale * t;
        painter.fillRect(QRectF(x, h - kTickHeight, 1, kTickHeight), secondary);
        const QString label = QString::fromStdString(Clock::text(t));
        const double labelWidth = metrics.horizontalAdvance(label) + 1;
        const std::optional<double> left = labelLeft(x, labelWidth, width(), previousEnd);
        // The tick stays without its label, and previousEnd still belongs to the last label drawn.
        if (!left)
            continue;
        painter.setPen(secondary);
        const QRectF box(*left, kLabelCentre - metrics.height() / 2, labelWidth, metrics.height());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
        previousEnd = box.right();
    }
}

void Ruler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        scrub(event->position().x());
}

void Ruler::mouseMoveEvent(QMouseEvent* event)
{
    // A move event's button() is always NoButton; the held buttons are in buttons().
    if (event->buttons() & Qt::LeftButton)
        scrub(event->position().x());
}

void Ruler::scrub(double x)
{
    // The time is not limited to the duration: a drag past the left edge emits a negative one.
    if (m_scale > 0 && std::isfinite(m_scale))
        emit scrubbed(x / m_scale);
}
