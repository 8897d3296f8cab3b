#pragma once

#include <QString>
#include <QUrl>

// The maker of the program, as the About panel, the General tab and the welcome window name it.
namespace Maker {

inline QString domain()
{
    return QStringLiteral("brookandlantern.de");
}

inline QUrl homePage()
{
    return QUrl(QStringLiteral("https://brookandlantern.de/"));
}

} // namespace Maker
