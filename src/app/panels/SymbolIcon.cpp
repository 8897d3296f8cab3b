/*
 * Makes icons that draw their symbol afresh when Qt asks for it. make() wraps a private icon
 * engine in a QIcon, and pixmap requests run through the same paint() on a transparent pixmap. The
 * warning triangle takes another path: a finished pixmap in a fixed yellow that does not follow
 * the palette.
 */
#include "app/panels/SymbolIcon.h"

#include "app/panels/Symbol.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

namespace SymbolIcon {

namespace {

class Engine : public QIconEngine {
public:
    Engine(QString symbol, std::optional<Tint::Role> role)
        : m_symbol(std::move(symbol))
        , m_role(role)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        const QPalette palette = QApplication::palette();
        // A role's colour ignores the mode, so a tinted icon looks the same when disabled; an
        // untinted one takes the disabled text colour.
        const QColor color
            = m_role ? Tint::color(*m_role, palette) : palette.color(group, QPalette::ButtonText);
        // The shorter side counts: a 32 by 20 rectangle gives a 17-point square, centred.
        const double side = std::min(rect.width(), rect.height()) * 0.85;
        QRectF box(0, 0, side, side);
        box.moveCenter(QRectF(rect).center());
        Symbol::paint(*painter, box, m_symbol, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new Engine(m_symbol, m_role); }

private:
    QString m_symbol;
    std::optional<Tint::Role> m_role;
};

} // namespace

QIcon make(const QString& symbol, std::optional<Tint::Role> role)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new Engine(symbol, role));
}

QPixmap warning(int side, double devicePixelRatio)
{
    // Side 16 at ratio 2 allocates 32 by 32 pixels, while the painter below still works in 16 by
    // 16 points.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Symbol::paint(painter, QRectF(0, 0, side, side), QStringLiteral("exclamationmark.triangle.fill"),
        QColor(0xff, 0xcc, 0x00));
    return pixmap;
}

} // namespace SymbolIcon
