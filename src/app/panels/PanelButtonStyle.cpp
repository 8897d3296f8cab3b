/*
 * Resolves a capsule button's colours from its style and the palette passed at each call, and
 * paints the capsule. An explicit fill wins over the accent, and the accent over a neutral tint.
 */
#include "app/panels/PanelButtonStyle.h"

#include "app/panels/TextStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

PanelButtonStyle PanelButtonStyle::red()
{
    return PanelButtonStyle {QColor(0xd7, 0x00, 0x15)};
}

PanelButtonStyle PanelButtonStyle::accented()
{
    return PanelButtonStyle {std::nullopt, true};
}

QFont PanelButtonStyle::font() const
{
    return TextStyle::callout(QFont::Medium);
}

QColor PanelButtonStyle::foreground(const QPalette& palette) const
{
    return fill || accent ? QColor(Qt::white) : palette.color(QPalette::WindowText);
}

QColor PanelButtonStyle::background(const QPalette& palette) const
{
    if (fill)
        return *fill;
    if (accent)
        return palette.color(QPalette::Highlight);
    // The text colour at 12% opacity, so the tint follows light and dark palettes.
    QColor neutral = palette.color(QPalette::WindowText);
    neutral.setAlphaF(0.12f);
    return neutral;
}

void PanelButtonStyle::paintCapsule(QPainter& painter, const QRectF& rect, const QPalette& palette) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background(palette));
    // Half the height makes the ends semicircles: 24 high gives radius 12.
    const double radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}
