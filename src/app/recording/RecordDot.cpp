/*
 * Draws the dot and fades it with a looping animation that runs only while the dot is unpaused and
 * visible. setPaused() and the show and hide events all go through updatePulse(), which starts or
 * stops the animation. Each tick stores an opacity and requests a repaint.
 */
#include "app/recording/RecordDot.h"

#include "app/panels/Symbol.h"
#include "app/panels/TextStyle.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kPulseMs = 1200;

} // namespace

RecordDot::RecordDot(bool paused, QWidget* parent)
    : QWidget(parent)
    , m_paused(!paused)
    , m_pulse(new QVariantAnimation(this))
{
    m_pulse->setDuration(kPulseMs);
    m_pulse->setKeyValueAt(0, 1.0);
    // The low point sits mid-cycle and both ends are 1.0, so the loop repeats without a jump. At
    // 300 ms of 1200 the opacity is halfway down, 0.675.
    m_pulse->setKeyValueAt(0.5, 0.35);
    m_pulse->setKeyValueAt(1, 1.0);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    // m_paused was initialised to the opposite value, so this call gets past the equality check
    // and sets the accessible name.
    setPaused(paused);
}

void RecordDot::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    setAccessibleName(paused ? QStringLiteral("Paused") : QStringLiteral("Recording"));
    updatePulse();
    update();
}

void RecordDot::updatePulse()
{
    // The animation ticks the event loop sixty times a second; a dot nobody sees need not pulse.
    const bool wanted = !m_paused && isVisible();
    if (wanted == isPulsing())
        return;
    if (wanted) {
        m_pulse->start();
    } else {
        m_pulse->stop();
        // Stopping can leave a half-faded value behind, so the still dot is made opaque again.
        m_opacity = 1;
    }
}

void RecordDot::showEvent(QShowEvent*)
{
    updatePulse();
}

void RecordDot::hideEvent(QHideEvent*)
{
    updatePulse();
}

bool RecordDot::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

QSize RecordDot::sizeHint() const
{
    const int side = TextStyle::caption().pixelSize();
    return {side, side};
}

void RecordDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const QColor color = m_paused ? palette().color(QPalette::PlaceholderText) : QColor(Qt::red);
    const int side = std::min(width(), height());
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(rect()).center());
    Symbol::paint(painter, box, QStringLiteral("circle.fill"), color);
}
