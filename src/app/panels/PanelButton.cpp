/*
 * A push button painted as a capsule with a symbol and, if asked for, a title beside it. Font,
 * padding and colours come from the style given at construction. sizeHint and paintEvent build on
 * the same padding, symbol size and spacing, so a change to one needs the same change in the
 * other, or the title no longer fits.
 */
#include "app/panels/PanelButton.h"

#include "app/panels/Symbol.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

PanelButton::PanelButton(
    const QString& title, const QString& symbol, PanelButtonStyle style, Display display, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
    , m_display(display)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(m_style.font());
    setContent(title, symbol);
}

// The title is kept as text and accessible name even when only the icon is drawn. A new title can
// change the preferred width, so the layout is told; update() repaints also when the size stays
// the same.
void PanelButton::setContent(const QString& title, const QString& symbol)
{
    setText(title);
    setAccessibleName(title);
    m_symbol = symbol;
    updateGeometry();
    update();
}

double PanelButton::drawnOpacity() const
{
    // Disabled is tested first and wins over pressed.
    if (!isEnabled())
        return PanelButtonStyle::kDisabledOpacity;
    return isDown() ? PanelButtonStyle::kPressedOpacity : 1.0;
}

QSize PanelButton::sizeHint() const
{
    const QMargins padding = m_style.padding();
    const QFontMetrics metrics(font());
    int width = kSymbolSize;
    if (m_display == Display::titleAndIcon)
        width += kSymbolSpacing + metrics.horizontalAdvance(text());
    const int height = std::max(kSymbolSize, metrics.height());
    return {width + padding.left() + padding.right(), height + padding.top() + padding.bottom()};
}

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(drawnOpacity());
    m_style.paintCapsule(painter, rect(), palette());
    const QMargins padding = m_style.padding();
    const QRect content = rect().marginsRemoved(padding);
    const QColor color = m_style.foreground(palette());
    // QRect::center() gives a whole pixel row; the added half moves to that row's middle. For
    // content 21 high from 0, row 10 becomes 10.5, the exact centre.
    const QRectF symbolBox(
        content.left(), content.center().y() - kSymbolSize / 2.0 + 0.5, kSymbolSize, kSymbolSize);
    Symbol::paint(painter, symbolBox, m_symbol, color);
    if (m_display == Display::titleAndIcon) {
        painter.setPen(color);
        painter.setFont(font());
        const QRect textBox = content.adjusted(kSymbolSize + kSymbolSpacing, 0, 0, 0);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

// QAbstractButton asks this before it counts a press, so the corners outside the drawn capsule,
// such as (0, 0), do not click.
bool PanelButton::hitButton(const QPoint& pos) const
{
    QPainterPath capsule;
    const double radius = height() / 2.0;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    return capsule.contains(QPointF(pos));
}
