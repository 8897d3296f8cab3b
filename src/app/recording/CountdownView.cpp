/*
 * Paints a countdown's current number and a cancel hint on a glass disc. The view keeps no number
 * of its own: numberChanged asks for a repaint, and paintEvent() reads the number from the
 * countdown again. The drawing and the panel's shape both start from circle(), which is centred in
 * whatever size the widget has.
 */
#include "app/recording/CountdownView.h"

#include "app/panels/Glass.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/TextStyle.h"
#include "app/recording/RecordingCountdown.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kRowSpacing = 4;

} // namespace

CountdownView::CountdownView(RecordingCountdown& countdown, QWidget* parent)
    : QWidget(parent)
    , m_countdown(countdown)
{
    // update() only schedules a paint, so several changes before the next one cost a single
    // repaint.
    connect(&m_countdown, &RecordingCountdown::numberChanged, this, qOverload<>(&QWidget::update));
}

QRectF CountdownView::circle() const
{
    QRectF box(0, 0, kCircle, kCircle);
    box.moveCenter(QRectF(rect()).center());
    return box;
}

void CountdownView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = circle();
    Glass::paint(painter, Glass::circle(box), *this);

    const QFont digitFont = TextStyle::sized(72, QFont::DemiBold);
    const QFont hintFont = TextStyle::caption();
    const QString digit = QLocale().toString(m_countdown.number());
    const QString hint = QStringLiteral("Esc to cancel");
    const double digitHeight = QFontMetricsF(digitFont).height();
    const double hintHeight = QFontMetricsF(hintFont).height();
    // Centres both rows as one block: with heights of 86 and 16 it is 86 + 4 + 16 = 106 high and
    // starts 53 above the circle's centre.
    const double top = box.center().y() - (digitHeight + kRowSpacing + hintHeight) / 2;

    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(digitFont);
    painter.drawText(QRectF(box.left(), top, box.width(), digitHeight), Qt::AlignCenter, digit);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(hintFont);
    painter.drawText(
        QRectF(box.left(), top + digitHeight + kRowSpacing, box.width(), hintHeight), Qt::AlignCenter, hint);
}

void CountdownView::resizeEvent(QResizeEvent*)
{
    OverlayPanel::setShape(*this, Glass::circle(circle().adjusted(-1, -1, 1, 1)));
}
