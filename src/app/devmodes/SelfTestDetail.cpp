/*
 * Turns measured values into the text shown beside a check. The number format of real() is the
 * base for lists and rectangles, while pixel sizes print as plain integers.
 */
#include "app/devmodes/SelfTestDetail.h"

#include <charconv>
#include <QStringList>

namespace SelfTestDetail {

QString real(double value)
{
    // The shortest form of a double has at most 24 characters, so the buffer cannot overflow and
    // the error code is not read.
    char text[64];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    QString result = QString::fromLatin1(text, static_cast<int>(end.ptr - text));
    // A whole number gets its fraction here: 2 becomes 2.0, while 1.5, 1e+22, inf and nan stay as
    // they are.
    if (!result.contains(QLatin1Char('.')) && !result.contains(QLatin1Char('e'))
        && !result.contains(QLatin1String("inf")) && !result.contains(QLatin1String("nan")))
        result += QLatin1String(".0");
    return result;
}

QString list(const std::vector<double>& values)
{
    QStringList texts;
    for (const double value : values)
        texts << real(value);
    return QLatin1Char('[') + texts.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString size(const PixelSize& size)
{
    return QStringLiteral("PixelSize(width: %1, height: %2)").arg(size.width).arg(size.height);
}

QString size(const std::optional<PixelSize>& measured)
{
    return measured ? QStringLiteral("Optional(%1)").arg(size(*measured)) : QStringLiteral("nil");
}

QString rect(const Rect& rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(real(rect.origin.x), real(rect.origin.y), real(rect.size.width), real(rect.size.height));
}

} // namespace SelfTestDetail
