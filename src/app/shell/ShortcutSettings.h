#pragma once

#include <QWidget>

class HotkeyCenter;
class ShortcutRecorder;

// The Shortcuts page: one shortcut field per recording command.
class ShortcutSettings : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutSettings(HotkeyCenter& center, QWidget* parent = nullptr);

    // In the order of the actions.
    const std::vector<ShortcutRecorder*>& fields() const { return m_fields; }

private:
    std::vector<ShortcutRecorder*> m_fields;
};
