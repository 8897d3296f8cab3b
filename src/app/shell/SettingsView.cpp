/*
 * Shows the settings pages under a tab bar, in one window that open() creates on first use and
 * then reuses. SettingsTabs holds the chosen page: clicks on the bar write to it, and follow()
 * brings bar, stack, title and window size into line with it. Code elsewhere can therefore switch
 * pages through SettingsTabs alone.
 */
#include "app/shell/SettingsView.h"

#include "app/panels/Screens.h"
#include "app/panels/SymbolIcon.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/Permissions.h"
#include "app/recording/ScreenRecorder.h"
#include "app/shell/AudioSettings.h"
#include "app/shell/FitsContent.h"
#include "app/shell/GeneralSettings.h"
#include "app/shell/PermissionSettings.h"
#include "app/shell/ShortcutSettings.h"
#include "app/shell/Updates.h"
#include "app/shell/VideoSettings.h"
#include "app/shell/WindowHook.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Null until the first open(); current() returns it as it is.
SettingsView* gWindow = nullptr;

} // namespace

SettingsView::SettingsView(SettingsTabs& tabs, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(tabs)
    , m_tabBar(new QTabBar(this))
    , m_pages(new QStackedWidget(this))
    , m_general(new GeneralSettings(Updates::shared()))
    , m_shortcuts(new ShortcutSettings(HotkeyCenter::shared()))
    , m_video(new VideoSettings(ScreenRecorder::shared()))
    , m_audio(new AudioSettings(ScreenRecorder::shared()))
    , m_permissions(new PermissionSettings(Permissions::shared()))
{
    auto* layout = new QVBoxLayout(this);
    // The window takes its size from the layout, so it follows the shown page and cannot be
    // resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_tabBar, 0, Qt::AlignHCenter);
    layout->addWidget(m_pages);
    // Indexed by the tab's enum value, so the order here must match SettingsTab::Case. allCases
    // needs that order as well, because page() and follow() use the same value as the position in
    // the stack.
    const std::array<QWidget*, 5> pages {m_general, m_shortcuts, m_video, m_audio, m_permissions};
    for (SettingsTab tab : SettingsTab::allCases) {
        m_tabBar->addTab(SymbolIcon::make(tab.symbol()), tab.title());
        m_pages->addWidget(new FitsContent(kMaxPageHeight, pages[tab.index()]));
    }
    new WindowHook(this);

    // Connected after the tabs are added: QTabBar selects the first tab it gets and signals that,
    // which would overwrite a page chosen before the window existed.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(SettingsTab::allCases.size()))
            m_tabs.setTab(SettingsTab::allCases[index]);
        follow();
    });
    connect(&m_tabs, &SettingsTabs::tabChanged, this, &SettingsView::follow);
    follow();
}

SettingsView* SettingsView::current()
{
    return gWindow;
}

void SettingsView::open()
{
    if (!gWindow)
        gWindow = new SettingsView(SettingsTabs::shared());
    // A window already on screen keeps its place and is only brought to the front.
    if (!gWindow->isVisible()) {
        // Where the user is looking, not wherever the window manager would drop it.
        Screens::centre(gWindow, Screens::withMouse());
    }
    gWindow->show();
    gWindow->raise();
    gWindow->activateWindow();
}

FitsContent* SettingsView::page(SettingsTab tab) const
{
    // The cast holds because the constructor puts nothing but FitsContent into the stack.
    return static_cast<FitsContent*>(m_pages->widget(tab.index()));
}

void SettingsView::follow()
{
    const SettingsTab tab = m_tabs.tab();
    // Changing the index signals currentChanged, which calls follow() again; in that nested call
    // the index already matches, so it goes no deeper.
    if (m_tabBar->currentIndex() != tab.index())
        m_tabBar->setCurrentIndex(tab.index());
    m_pages->setCurrentIndex(tab.index());
    // Only the shown page counts for the size of the window.
    for (SettingsTab each : SettingsTab::allCases) {
        // A stacked layout otherwise takes the largest of its pages; one with an Ignored policy
        // adds nothing to the size hint.
        page(each)->setSizePolicy(each == tab ? QSizePolicy::Preferred : QSizePolicy::Ignored,
            each == tab ? QSizePolicy::Fixed : QSizePolicy::Ignored);
    }
    setWindowTitle(tab.title());
    // Announces the new hint first, so that adjustSize() works with the size of the page now
    // shown.
    m_pages->updateGeometry();
    adjustSize();
}
