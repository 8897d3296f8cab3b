#include "app/shell/App.h"

#include "app/panels/Tint.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

namespace {

App::ActivationPolicy gPolicy = App::ActivationPolicy::accessory;
// The initial light is just a value: no style or palette is applied here until setAppearance()
// runs.
App::Appearance gAppearance = App::Appearance::light;

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2d);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xe8, 0xe8, 0xea);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x40, 0x9c, 0xff));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x78, 0x78, 0x7c));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x78, 0x78, 0x7c));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x78, 0x78, 0x7c));
    return palette;
}

// What both appearances share: secondary text that reads on the window colour, and an accent dark
// enough for the white text of a highlighted row.
QPalette finished(QPalette palette)
{
    palette.setColor(QPalette::PlaceholderText, Tint::color(Tint::Role::secondary, palette));
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x64, 0xd2));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

} // namespace

namespace App {

ActivationPolicy activationPolicy()
{
    return gPolicy;
}

void setActivationPolicy(ActivationPolicy policy)
{
    gPolicy = policy;
}

void activate()
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        // The ordinary window most recently in front: the last visible one in stacking order.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (auto it = windows.crbegin(); it != windows.crend() && !window; ++it) {
            // Popups, tooltips and tool windows are passed over, and the first match ends the
            // loop. With no match nothing is raised.
            if ((*it)->isVisible() && (*it)->windowType() != Qt::Popup && (*it)->windowType() != Qt::ToolTip
                && (*it)->windowType() != Qt::Tool)
                window = *it;
        }
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

void terminate()
{
    // exit(), not quit(): quit() first asks every window to close and gives up when one refuses, as
    // the stand-in window for a missing tray does.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

Appearance appearance()
{
    return gAppearance;
}

void setAppearance(Appearance appearance)
{
    gAppearance = appearance;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(
        finished(appearance == Appearance::dark ? darkPalette() : QApplication::style()->standardPalette()));
}

} // namespace App
