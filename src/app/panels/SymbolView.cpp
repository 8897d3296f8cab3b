/*
 * Paints one symbol centred in a fixed-size widget, working out its colour at paint time from the
 * widget's own palette.
 */
#include "app/panels/SymbolView.h"

#include "app/panels/Symbol.h"

#include <QPainter>

SymbolView::SymbolView(const QString& symbol, int side, std::optional<Tint::Role> role, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_role(role)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString& symbol, std::optional<Tint::Role> role)
{
    m_symbol = symbol;
    m_role = role;
    // A repaint is enough: the side never changes after construction, so the layout need not ask
    // for the size again.
    update();
}

QColor SymbolView::color() const
{
    return m_role ? Tint::color(*m_role, palette()) : palette().color(QPalette::Highlight);
}

QSize SymbolView::sizeHint() const
{
    return {m_side, m_side};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRectF box(0, 0, m_side, m_side);
    // Keeps the symbol centred if the widget is given a size other than its hint.
    box.moveCenter(QRectF(rect()).center());
    Symbol::paint(painter, box, m_symbol, color());
}
