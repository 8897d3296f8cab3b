#pragma once

#include "app/recording/RecAction.h"

#include <optional>
#include <QWidget>

class HotkeyCenter;
class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;

// One shortcut field: shows the action's shortcut and, when clicked, listens for the next key
// press and makes it the shortcut, within the rules that keep poor global shortcuts out. While
// it listens every key of the program goes to it and the global shortcuts are off. Only one
// field listens at a time; a field that is hidden or goes away stops listening.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorder(RecAction action, HotkeyCenter& center, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    RecAction action() const { return m_action; }
    bool recording() const { return m_recording; }
    const std::optional<QString>& note() const { return m_note; }
    QPushButton* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* noteLabel() const { return m_noteLabel; }

    void start();
    void stop();
    // A key pressed while listening: its X keycode and X modifier state.
    void record(quint32 nativeKeycode, quint32 nativeModifiers);

    static constexpr auto kNeedsModifier = "Add Ctrl, Alt, or Super";
    static constexpr auto kInUse = "In use by another app";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    RecAction m_action;
    HotkeyCenter& m_center;
    bool m_recording = false;
    bool m_monitoring = false;
    std::optional<QString> m_note;
    QPushButton* m_field;
    QToolButton* m_clear;
    QLabel* m_noteLabel;
};
