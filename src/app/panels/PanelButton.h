#pragma once

#include "app/panels/PanelButtonStyle.h"

#include <QAbstractButton>

// A button drawn in PanelButtonStyle with a symbol and, unless it shows its icon only, its title.
// An icon-only button keeps its title as its accessible name.
class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Display { titleAndIcon, iconOnly };

    PanelButton(const QString& title, const QString& symbol, PanelButtonStyle style, Display display,
        QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& symbol);
    QString symbol() const { return m_symbol; }
    const PanelButtonStyle& style() const { return m_style; }
    // The opacity the button is drawn at now: lower while it is held down.
    double drawnOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    static constexpr int kSymbolSize = 12;
    static constexpr int kSymbolSpacing = 5;

    QString m_symbol;
    PanelButtonStyle m_style;
    Display m_display;
};
