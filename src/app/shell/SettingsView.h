#pragma once

#include "app/shell/SettingsTab.h"

#include <QWidget>

class AudioSettings;
class FitsContent;
class GeneralSettings;
class PermissionSettings;
class QStackedWidget;
class QTabBar;
class ShortcutSettings;
class VideoSettings;

// The settings window: five pages in tabs, the shown one following SettingsTabs both ways. The
// window takes the size of the page shown. Made on first open and kept; closing only hides it.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPageHeight = 640;

    explicit SettingsView(SettingsTabs& tabs, QWidget* parent = nullptr);

    // The one settings window of the program, none before the first open().
    static SettingsView* current();
    // Opens the window (making it on first use) on the selected tab, in front.
    static void open();

    QTabBar* tabBar() const { return m_tabBar; }
    FitsContent* page(SettingsTab tab) const;
    GeneralSettings* general() const { return m_general; }
    ShortcutSettings* shortcuts() const { return m_shortcuts; }
    VideoSettings* video() const { return m_video; }
    AudioSettings* audio() const { return m_audio; }
    PermissionSettings* permissions() const { return m_permissions; }

private:
    void follow();

    SettingsTabs& m_tabs;
    QTabBar* m_tabBar;
    // Not a QTabWidget: that is always as large as its largest page.
    QStackedWidget* m_pages;
    GeneralSettings* m_general;
    ShortcutSettings* m_shortcuts;
    VideoSettings* m_video;
    AudioSettings* m_audio;
    PermissionSettings* m_permissions;
};
