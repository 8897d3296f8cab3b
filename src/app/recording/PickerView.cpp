/*
 * Draws the dimmed picking screen and passes mouse input on to a SelectionOverlay, which holds the
 * mode, the dragged area and the hovered window. Each paint reads that state again, converts its
 * global rectangles with toView() and draws the hint last, on top. With a screenshot the picked
 * area is shown by copying it back undimmed; without one it is cut out of the dimming as
 * transparent pixels.
 */
#include "app/recording/PickerView.h"

#include "app/panels/Screens.h"
#include "app/panels/TextStyle.h"
#include "app/recording/SelectionOverlay.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double kDim = 0.3;
constexpr double kHintFromTop = 96;
constexpr double kSizeLabelBelow = 24;
constexpr double kSizeLabelMinimum = 16;

} // namespace

PickerView::PickerView(SelectionOverlay& overlay, QPixmap screenshot, QWidget* parent)
    : QWidget(parent)
    , m_overlay(overlay)
    , m_screenshot(std::move(screenshot))
{
    setMouseTracking(true);
    updateCursor();
}

QString PickerView::hint() const
{
    return m_overlay.mode() == SelectionOverlay::Mode::window
        ? QStringLiteral("Click a window to record it.  Esc to cancel.")
        : QStringLiteral("Drag to record an area.  Esc to cancel.");
}

QRectF PickerView::toView(const Rect& global) const
{
    // Subtracts the window's corner: x = 2000 in Qt's global coordinates becomes 80 in a window
    // that starts at 1920. This fits a view that begins at its window's top left corner.
    return Screens::toQt(global).translated(-QPointF(window()->geometry().topLeft()));
}

void PickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    const QColor dim(0, 0, 0, static_cast<int>(255 * kDim));
    if (!m_screenshot.isNull())
        painter.drawPixmap(bounds, m_screenshot, QRectF(m_screenshot.rect()));
    painter.fillRect(bounds, dim);

    // A dragged area takes precedence: while there is one, no hovered window is highlighted.
    if (const auto& area = m_overlay.dragRect()) {
        const QRectF cut = toView(*area);
        if (m_screenshot.isNull()) {
            painter.save();
            // Source mode replaces pixels. With normal blending a transparent fill would leave the
            // dimming as it was. The save and restore keep this mode away from the outline and
            // labels drawn later.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(cut, Qt::transparent);
            painter.restore();
        } else {
            // The source rectangle counts the pixmap's own pixels, while the cut is in view
            // points. At a ratio of 2, a cut at (100, 50) sized 200 × 100 is read from (200, 100)
            // at 400 × 200.
            const double scale = m_screenshot.devicePixelRatio();
            const QRectF source(cut.topLeft() * scale, cut.size() * scale);
            painter.drawPixmap(cut, m_screenshot, source);
        }
        painter.setPen(QPen(Qt::white, 1));
        // Moved out by half the pen's width, so the line runs around the area and does not cover
        // its edge.
        painter.drawRect(cut.adjusted(-0.5, -0.5, 0.5, 0.5));
        // The casts drop fractions: a width of 199.8 is shown as 199.
        const QString size = QStringLiteral("%1 × %2")
                                 .arg(static_cast<qint64>(area->width()))
                                 .arg(static_cast<qint64>(area->height()));
        // Below the area, but never closer than 16 points to the bottom of the screen.
        const double y = std::min(cut.bottom() + kSizeLabelBelow, bounds.height() - kSizeLabelMinimum);
        // y is the label's centre. In a view 1080 high, an area ending at 1070 gets the smaller of
        // 1094 and 1064.
        label(painter, size, {cut.center().x(), y});
    } else if (const auto& hovered = m_overlay.hovered()) {
        const QRectF frame = toView(hovered->frame);
        QColor accent = palette().color(QPalette::Highlight);
        QColor wash = accent;
        wash.setAlphaF(0.25f);
        painter.fillRect(frame, wash);
        painter.setPen(QPen(accent, 2));
        painter.drawRect(frame.adjusted(1, 1, -1, -1));
    }
    label(painter, hint(), {bounds.center().x(), kHintFromTop});
}

void PickerView::label(QPainter& painter, const QString& text, QPointF centre) const
{
    const QFont font = TextStyle::sized(13, QFont::Medium);
    const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    // Padding of 12 at the sides and 6 above and below: text of 100 × 16 gives a pill of 124 × 28
    // with a corner radius of 14.
    const QRectF pill(centre.x() - size.width() / 2 - 12, centre.y() - size.height() / 2 - 6,
        size.width() + 24, size.height() + 12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(pill.adjusted(12, 6, -12, -6), Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void PickerView::updateCursor()
{
    setCursor(m_overlay.mode() == SelectionOverlay::Mode::window ? Qt::PointingHandCursor : Qt::CrossCursor);
}

void PickerView::mousePressEvent(QMouseEvent*)
{
    m_overlay.press(Screens::mouseLocation());
}

void PickerView::mouseMoveEvent(QMouseEvent* event)
{
    // The mode is asked for on every move, so the cursor catches up with a mode changed since the
    // last one.
    updateCursor();
    if (event->buttons() & Qt::LeftButton)
        m_overlay.drag(Screens::mouseLocation());
    else if (m_overlay.mode() == SelectionOverlay::Mode::window)
        m_overlay.updateHover(Screens::mouseLocation());
}

void PickerView::mouseReleaseEvent(QMouseEvent*)
{
    m_overlay.release();
}
