#pragma once

#include <optional>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class Updates;

// The General page: opening at login, the update preferences and the maker's line.
class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettings(Updates& updates, QWidget* parent = nullptr);

    bool launchAtLogin() const;
    const std::optional<QString>& loginError() const { return m_loginError; }

    QCheckBox* launchAtLoginToggle() const { return m_launchAtLogin; }
    QCheckBox* automaticToggle() const { return m_automatic; }
    QCheckBox* betaToggle() const { return m_beta; }
    QPushButton* checkNowButton() const { return m_checkNow; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* loginErrorLabel() const { return m_loginErrorLabel; }

    // Registers or unregisters the program as a login item; a failure is shown under the toggle,
    // which then shows the state read back.
    void setLaunchAtLogin(bool on);

    // The program the login item starts (this executable unless told otherwise, for tests).
    void setExecutable(const QString& executable) { m_executable = executable; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void readLoginStatus();
    void refreshUpdates();
    void setLoginError(const std::optional<QString>& error);

    Updates& m_updates;
    QString m_executable;
    std::optional<QString> m_loginError;
    bool m_windowReopens = false;
    QCheckBox* m_launchAtLogin;
    QLabel* m_loginErrorLabel;
    QCheckBox* m_automatic;
    QCheckBox* m_beta;
    QLabel* m_version;
    QPushButton* m_checkNow;
};
