/*
 * Builds the panels' fonts from the application font, or the fixed-pitch one for running digits,
 * with sizes set in pixels.
 */
#include "app/panels/TextStyle.h"

#include <QApplication>
#include <QFontDatabase>

namespace TextStyle {

QFont sized(int points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QFont monospacedDigits(const QFont& style)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font sized in points, so the style passed in must have a pixel size,
    // as those from sized() do.
    font.setPixelSize(style.pixelSize());
    font.setWeight(style.weight());
    return font;
}

QFont body(QFont::Weight weight)
{
    return sized(13, weight);
}

QFont callout(QFont::Weight weight)
{
    return sized(12, weight);
}

QFont caption(QFont::Weight weight)
{
    return sized(10, weight);
}

QFont title()
{
    return sized(22, QFont::Normal);
}

} // namespace TextStyle
