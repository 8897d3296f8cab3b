#pragma once

#include <QDialog>

class Permissions;
class QLabel;
class QPushButton;

// The welcome window's content: what the program is, the screen-recording step and the way to
// the shortcut settings.
class WelcomeView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kStepsWidth = 440;

    explicit WelcomeView(Permissions& permissions, QWidget* parent = nullptr);

    QLabel* allowed() const { return m_allowed; }
    QPushButton* allowButton() const { return m_allow; }
    QPushButton* openSettingsButton() const { return m_openSettings; }
    QPushButton* getStartedButton() const { return m_getStarted; }

    // "Open Settings…": the Shortcuts tab, the program in front and, once known, the settings
    // window. The welcome window stays open.
    static void openSettings();

private:
    void refresh();

    Permissions& m_permissions;
    QLabel* m_allowed;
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
