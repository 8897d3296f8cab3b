#pragma once

#include <array>
#include <optional>
#include <QObject>
#include <QString>

// The pages of the settings window, in tab order.
class SettingsTab {
public:
    enum Case { general, shortcuts, video, audio, permissions };

    constexpr SettingsTab(Case value)
        : m_case(value)
    {
    }

    static const std::array<SettingsTab, 5> allCases;

    // Exactly the raw values; a title or any other text names no tab.
    static std::optional<SettingsTab> fromRawValue(const QString& rawValue);

    constexpr operator Case() const { return m_case; }
    int index() const { return static_cast<int>(m_case); }

    QString rawValue() const;
    QString title() const;
    QString symbol() const;

private:
    Case m_case;
};

// The page the settings window shows, chosen from anywhere (the welcome window, the developer
// modes). Not stored: every process starts on General. Main thread only.
class SettingsTabs : public QObject {
    Q_OBJECT
public:
    static SettingsTabs& shared();

    SettingsTab tab() const { return m_tab; }
    // Notifies only when the tab changes.
    void setTab(SettingsTab tab);

signals:
    void tabChanged();

private:
    SettingsTabs() = default;

    SettingsTab m_tab = SettingsTab::general;
};
