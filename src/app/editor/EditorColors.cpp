/*
 * Looks each colour up in the palette passed in and keeps nothing, so a caller must ask again
 * after a palette change.
 */
#include "app/editor/EditorColors.h"

#include <QPalette>

namespace EditorColors {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the palette colour's own alpha: 0.12 gives about 12% opacity.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

QColor secondary(const QPalette& palette)
{
    return palette.color(kSecondaryRole);
}

QColor tertiaryFill(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.12);
}

QColor separator(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.25);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

} // namespace EditorColors
