#pragma once

#include <QObject>

class MenuView;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class ScreenRecorder;

// The program's presence on the desktop: the tray icon with the menu window that hangs from it
// and a context menu with the same rows, or, where the desktop has no tray, a small ordinary
// window with the menu. Made once at start-up.
class QuillcastApp : public QObject {
    Q_OBJECT
public:
    explicit QuillcastApp(ScreenRecorder& recorder);
    ~QuillcastApp() override;

    // Shows the tray icon or the stand-in window, then starts the developer modes from the event
    // loop, whether or not a tray exists.
    void show();

    QSystemTrayIcon* tray() const { return m_tray; }
    // The menu window of the tray icon.
    QWidget* menuWindow() const { return m_popup; }
    MenuView* menuView() const { return m_menu; }
    // The window that stands in for the tray; none while a tray exists.
    QWidget* fallbackWindow() const { return m_fallback; }
    bool isRecording() const;

    // Opens the menu window under the tray icon (or the pointer, where the tray gives no place).
    void popUp();

private:
    void updateIcon();
    void fillContextMenu();

    ScreenRecorder& m_recorder;
    QSystemTrayIcon* m_tray;
    QWidget* m_popup;
    MenuView* m_menu;
    QMenu* m_contextMenu;
    QWidget* m_fallback = nullptr;
};
