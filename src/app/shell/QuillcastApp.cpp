/*
 * Hosts the menu on the desktop and keeps its icon in step with the recorder. The constructor
 * prepares the popup, tray icon and context menu, and show() then picks the tray or the fallback
 * window. A click on the tray icon leads to popUp(), while the context menu is filled just before
 * it opens from the state of the popup's MenuView. Choices in either menu end in
 * MenuView::choose().
 */
#include "app/shell/QuillcastApp.h"

#include "app/panels/SymbolIcon.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/ScreenRecorder.h"
#include "app/shell/Launch.h"
#include "app/shell/MenuBarLabel.h"
#include "app/shell/MenuView.h"
#include "app/shell/SettingsView.h"
#include "app/shell/Updates.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The stand-in for the tray: closing it only minimises it, since it is the program's one way in.
class FallbackWindow : public QWidget {
public:
    FallbackWindow()
        : QWidget(nullptr, Qt::Window)
    {
        setWindowTitle(QStringLiteral("Quillcast"));
    }

protected:
    // Ignoring the event keeps the window alive, and minimising it leaves it within reach.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        showMinimized();
    }
};

} // namespace

// The popup and the context menu have no parent, so the destructor deletes them; the tray icon is
// a child of this object.
QuillcastApp::QuillcastApp(ScreenRecorder& recorder)
    : m_recorder(recorder)
    , m_tray(new QSystemTrayIcon(this))
    , m_popup(new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint))
    , m_menu(new MenuView(recorder, HotkeyCenter::shared(), Updates::shared(), m_popup))
    , m_contextMenu(new QMenu)
{
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(0, 0, 0, 0);
    // Makes the popup follow its content's size hint, so it grows and shrinks as rows and header
    // come and go.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_menu);
    // Choosing a row hides the menu's own window, never whichever window is active.
    connect(m_menu, &MenuView::dismissRequested, m_popup, &QWidget::hide);

    m_tray->setToolTip(QStringLiteral("Quillcast"));
    m_tray->setContextMenu(m_contextMenu);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &QuillcastApp::fillContextMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            popUp();
    });
    connect(&m_recorder, &ScreenRecorder::phaseChanged, this, &QuillcastApp::updateIcon);
    // Gives the tray an icon before show() makes it visible.
    updateIcon();
}

// The popup takes its MenuView with it. m_fallback is null where the tray was used, and deleting
// null does nothing.
QuillcastApp::~QuillcastApp()
{
    delete m_popup;
    delete m_contextMenu;
    delete m_fallback;
}

// A paused recording still counts, so the icon does not change back during a pause.
bool QuillcastApp::isRecording() const
{
    const ScreenRecorder::Phase phase = m_recorder.phase();
    return phase == ScreenRecorder::Phase::recording || phase == ScreenRecorder::Phase::paused;
}

void QuillcastApp::show()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
    } else {
        m_fallback = new FallbackWindow;
        m_fallback->setWindowIcon(MenuBarLabel::icon(isRecording()));
        auto* layout = new QVBoxLayout(m_fallback);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // A second MenuView, apart from the popup's. Its dismissRequested is not connected, so
        // choosing a row leaves this window open.
        layout->addWidget(new MenuView(m_recorder, HotkeyCenter::shared(), Updates::shared(), m_fallback));
        m_fallback->show();
    }
    QTimer::singleShot(0, this, [] { Launch::run(&SettingsView::open); });
}

void QuillcastApp::popUp()
{
    // Brings the size up to date first, since the position depends on it.
    m_popup->adjustSize();
    const QSize size = m_popup->sizeHint();
    const QRect icon = m_tray->geometry();
    const QPoint anchor = icon.isValid() && !icon.isEmpty() ? icon.bottomLeft() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    // screenAt() returns null for a point that lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    QPoint origin = anchor;
    // Below the icon when it sits at the top, above it when at the bottom; always on screen.
    if (origin.y() + size.height() > area.bottom())
        origin.setY((icon.isValid() && !icon.isEmpty() ? icon.top() : anchor.y()) - size.height());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a window wider than the screen then starts at the left edge.
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    // With the available bottom at 1039, an icon from y 1050 to 1073 and a menu 300 high, 1073 +
    // 300 is too low, so y becomes 1050 - 300 = 750 and is then clamped to 1039 - 300 = 739.
    origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    m_popup->move(origin);
    m_popup->show();
    m_popup->raise();
    m_popup->activateWindow();
}

void QuillcastApp::updateIcon()
{
    const QIcon icon = MenuBarLabel::icon(isRecording());
    m_tray->setIcon(icon);
    // Null during the constructor's call, and for good where a tray exists.
    if (m_fallback)
        m_fallback->setWindowIcon(icon);
}

void QuillcastApp::fillContextMenu()
{
    // Some tray hosts show only a menu: the same rows, as native menu items.
    m_contextMenu->clear();
    for (const MenuModel::Item& item : MenuModel::items(m_menu->state())) {
        if (!item) {
            m_contextMenu->addSeparator();
            continue;
        }
        QString title = item->title;
        // A single "&" would mark a mnemonic in a menu: "A & B" has to be passed as "A && B".
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = m_contextMenu->addAction(SymbolIcon::make(item->symbol), title);
        action->setEnabled(item->enabled);
        if (!item->shortcut.isEmpty())
            action->setText(title + QLatin1Char('\t') + item->shortcut);
        const MenuModel::RowId id = item->id;
        connect(action, &QAction::triggered, m_menu, [this, id] { m_menu->choose(id); });
    }
}
