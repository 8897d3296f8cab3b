#pragma once

#include <optional>
#include <QColor>
#include <QFont>
#include <QMargins>

class QPainter;
class QPalette;
class QRectF;

// The compact capsule button of the panels and the menu: callout text at medium weight on a
// capsule of the fill colour (white text), or on the neutral background when there is none.
struct PanelButtonStyle {
    std::optional<QColor> fill;
    // Filled with the accent colour of the palette in force, read at every paint.
    bool accent = false;

    static constexpr double kPressedOpacity = 0.7;
    static constexpr double kDisabledOpacity = 0.4;

    // The red of the Stop and Delete buttons, dark enough for white text.
    static PanelButtonStyle red();
    static PanelButtonStyle accented();

    QFont font() const;
    QMargins padding() const { return {12, 4, 12, 4}; }
    QColor foreground(const QPalette& palette) const;
    QColor background(const QPalette& palette) const;
    // Draws the capsule that fills rect; the label goes on top in foreground().
    void paintCapsule(QPainter& painter, const QRectF& rect, const QPalette& palette) const;
};
