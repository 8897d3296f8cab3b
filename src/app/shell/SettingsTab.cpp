/*
 * Turns a tab into its strings through a table indexed by the enum value, and keeps the selected
 * tab in one shared object that signals changes.
 */
#include "app/shell/SettingsTab.h"

namespace {

struct Row {
    const char* rawValue;
    const char* title;
    const char* symbol;
};

// Must stay in the order of SettingsTab::Case, as must allCases below.
constexpr std::array<Row, 5> kRows {{
    {"general", "General", "gearshape"},
    {"shortcuts", "Shortcuts", "command"},
    {"video", "Video", "video"},
    {"audio", "Audio", "waveform"},
    {"permissions", "Permissions", "hand.raised"},
}};

} // namespace

const std::array<SettingsTab, 5> SettingsTab::allCases {general, shortcuts, video, audio, permissions};

// The comparison is case-sensitive: "video" finds its tab, "Video" gives nullopt.
std::optional<SettingsTab> SettingsTab::fromRawValue(const QString& rawValue)
{
    for (SettingsTab tab : allCases) {
        if (tab.rawValue() == rawValue)
            return tab;
    }
    return std::nullopt;
}

QString SettingsTab::rawValue() const
{
    return QString::fromLatin1(kRows[m_case].rawValue);
}

QString SettingsTab::title() const
{
    return QString::fromLatin1(kRows[m_case].title);
}

QString SettingsTab::symbol() const
{
    return QString::fromLatin1(kRows[m_case].symbol);
}

SettingsTabs& SettingsTabs::shared()
{
    // Made on first use and not deleted, so it stays valid during shutdown.
    static SettingsTabs* const tabs = new SettingsTabs;
    return *tabs;
}

void SettingsTabs::setTab(SettingsTab tab)
{
    // This return also stops the loop between the settings window and this object, as each passes
    // changes to the other.
    if (tab == m_tab)
        return;
    // Stored before the signal, because listeners read tab() in response.
    m_tab = tab;
    emit tabChanged();
}
