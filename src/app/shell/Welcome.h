#pragma once

#include <array>
#include <QDialog>

class Permissions;
class QLabel;
class QPushButton;
class SymbolView;

// The welcome window's content: what the program is, the screen-recording step and the way to
// the shortcut settings.
class WelcomeView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kStepsWidth = 440;
    static constexpr auto kAllowedSymbol = "checkmark.circle.fill";

    struct Step {
        const char* symbol;
        const char* title;
        const char* detail;
    };
    // The texts that speak of where the program lives and what the screen needs say it as it is
    // on a Linux desktop.
    static constexpr std::array<Step, 3> kSteps {{
        {"record.circle", "Quillcast lives in the system tray",
            "Click the record icon in the system tray to start a recording, open the editor, or change "
            "settings."},
        {"rectangle.dashed.badge.record", "Allow Screen Recording",
            "Quillcast needs an X11 session to read the screen. It records only while you record, and keeps "
            "every movie on this computer."},
        {"command", "Set your shortcuts",
            "Record Screen, Area, Window, and Stop have no shortcuts until you pick them."},
    }};

    explicit WelcomeView(Permissions& permissions, QWidget* parent = nullptr);

    // The "Allowed" label with its symbol beside it.
    QWidget* allowed() const { return m_allowed; }
    QPushButton* allowButton() const { return m_allow; }
    QPushButton* openSettingsButton() const { return m_openSettings; }
    QPushButton* getStartedButton() const { return m_getStarted; }

    // "Open Settings…": the Shortcuts tab, the program in front and, once known, the settings
    // window. The welcome window stays open.
    static void openSettings();

private:
    void refresh();

    Permissions& m_permissions;
    QWidget* m_allowed;
    QPushButton* m_allow;
    QPushButton* m_openSettings;
    QPushButton* m_getStarted;
};

// The one welcome window, shown at start-up until the user leaves it with Get Started.
namespace Welcome {

inline constexpr auto kShownKey = "welcome.shown";

// Makes the window on first use; every call centres it and brings it to the front.
void show();
// None before the first show().
WelcomeView* window();
// Remembers that the user has been welcomed and closes the window.
void getStarted();

} // namespace Welcome
