#pragma once

#include "app/panels/Tint.h"

#include <optional>
#include <QWidget>

// One symbol on its own, side points square, in the palette's accent colour or a tint role, read
// at every paint so that it follows the palette in force.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, int side, std::optional<Tint::Role> role, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol, std::optional<Tint::Role> role);
    QColor color() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_side;
    std::optional<Tint::Role> m_role;
};
