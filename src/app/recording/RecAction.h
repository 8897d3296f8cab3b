#pragma once

#include "app/recording/RecordKind.h"

#include <array>
#include <optional>
#include <QString>

// The recording command shared by the menu, the hot keys and the Shortcuts tab.
// The raw value names the stored shortcut ("hotkey." + raw value); the hot-key
// id is the position in the case order.
class RecAction {
public:
    enum Case { screen, area, window, stop };

    constexpr RecAction(Case value)
        : m_case(value)
    {
    }

    static const std::array<RecAction, 4> allCases;

    // Exactly the four raw values, letter case included.
    static std::optional<RecAction> fromRawValue(const QString& rawValue);

    constexpr operator Case() const { return m_case; }

    QString rawValue() const;
    int hotkeyId() const { return static_cast<int>(m_case); }
    QString title() const;
    QString symbol() const;
    // The kind this action records; none for stop.
    std::optional<RecordKind> kind() const;

    // The command: Stop stops; a record action starts a recording when the
    // recorder is idle and stops the one that runs or is paused.
    void run() const;

private:
    Case m_case;
};
