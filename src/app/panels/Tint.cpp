/*
 * Picks text colours by role and keeps them right as palettes change. The window colour decides
 * between a light and a dark set, and a Follower filters its widget's events and writes the role's
 * colour into the widget's palette again when needed. contrast() stands apart and measures how
 * well two colours read against each other.
 */
#include "app/panels/Tint.h"

#include <cmath>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace Tint {

namespace {

// Re-reads the role's colour whenever the widget's palette may have changed under it.
class Follower : public QObject {
public:
    Follower(QWidget* widget, Role role)
        : QObject(widget)
        , m_role(role)
    {
        widget->installEventFilter(this);
        refresh(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ParentChange:
            refresh(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        // The event is only observed; the widget still handles it.
        return false;
    }

    Role role() const { return m_role; }
    void setRole(Role role, QWidget* widget)
    {
        m_role = role;
        refresh(widget);
    }

private:
    void refresh(QWidget* widget) const
    {
        const QColor wanted = color(m_role, widget->palette());
        // setPalette() below sends another PaletteChange, which comes back through eventFilter().
        // Stopping when both colours already match ends that loop; the window colour is left
        // alone, so the second pass wants the same colour.
        if (widget->palette().color(QPalette::WindowText) == wanted
            && widget->palette().color(QPalette::ButtonText) == wanted)
            return;
        QPalette palette = widget->palette();
        // Without a colour group, setColor() sets all groups, so disabled text takes the role's
        // colour too.
        palette.setColor(QPalette::WindowText, wanted);
        palette.setColor(QPalette::ButtonText, wanted);
        widget->setPalette(palette);
    }

    Role m_role;
};

double luminance(const QColor& color)
{
    // Undoes the sRGB curve, since the weights below apply to linear light. They add up to 1, so
    // black gives 0 and white 1.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
        + 0.0722 * channel(color.blueF());
}

} // namespace

bool isDark(const QPalette& palette)
{
    // A window of #202020 has lightness 0.125 and counts as dark; exactly 0.5 counts as light.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QColor color(Role role, const QPalette& palette)
{
    const bool dark = isDark(palette);
    switch (role) {
    case Role::secondary:
        return dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x5e, 0x5e, 0x63);
    case Role::green:
        return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x1b, 0x73, 0x2e);
    case Role::red:
        return dark ? QColor(0xff, 0x6b, 0x60) : QColor(0xc4, 0x1e, 0x16);
    }
    return palette.color(QPalette::WindowText);
}

void apply(QWidget* widget, Role role)
{
    if (auto* follower = widget->findChild<Follower*>(QString(), Qt::FindDirectChildrenOnly))
        follower->setRole(role, widget);
    else
        new Follower(widget, role);
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking max and min makes the order of the arguments irrelevant. Black and white give 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace Tint
