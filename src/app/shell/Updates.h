#pragma once

#include <optional>
#include <QObject>
#include <QString>

class FeedChecker;
class QMessageBox;
class QTimer;

// The program's updater: looks for a newer release in the update feed, on request and, when the
// user wants it, once a day; offers the release page in the browser. Nothing is downloaded or
// installed. Main thread only.
class Updates : public QObject {
    Q_OBJECT
public:
    static Updates& shared();

    // Observed (pendingChanged): the version of a release found by a scheduled check that waits
    // for the user; notifies only on change.
    const std::optional<QString>& pending() const { return m_pending; }
    // Observed (canCheckChanged): a check may start now; false until start() and while one runs.
    bool canCheck() const { return m_canCheck; }

    // The scheduled daily check; false and unchangeable until start(). Notifies on every set.
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    // Whether beta releases are offered; always in the standard store, also under APP_STORE.
    // Notifies on every set.
    bool beta() const;
    void setBeta(bool on);

    // The version of this build ("0.0.0" when it has none).
    static QString currentVersion();
    // The feed address of the build, with "?channel=beta" for beta releases.
    static QString feedURLString(bool beta);

    // Creates the checker once and follows whether it can check.
    void start();
    // The check-now action: activates the program, clears a pending release and, once started,
    // checks with a window of its own for the answer.
    void check();

    // What the checker reports before a release is shown: it shows the release itself (a check
    // the user asked for) or leaves it to the menu. Handled after the report has returned.
    void willShow(const QString& version, bool showsItself);
    // The user has looked at a release.
    void attention();

    // Tests only: the checker, to let it reach a loopback test server.
    FeedChecker* checker() const { return m_checker; }
    void setFeedForTesting(const QString& address) { m_feedForTesting = address; }
    // The window that answers a check the user asked for; none before the first answer.
    QMessageBox* answer() const { return m_answer; }

signals:
    void pendingChanged();
    void canCheckChanged();
    void automaticallyChecksChanged();
    void betaChanged();

private:
    Updates() = default;

    void setPending(const std::optional<QString>& version);
    void setCanCheck(bool canCheck);
    void runCheck(bool userInitiated);
    void scheduleChecks();
    void showAnswer(const QString& text, const QString& detail, const QUrl& page);
    QString feedAddress() const;

    std::optional<QString> m_pending;
    bool m_canCheck = false;
    FeedChecker* m_checker = nullptr;
    QTimer* m_schedule = nullptr;
    QMessageBox* m_answer = nullptr;
    bool m_userInitiated = false;
    QString m_feedForTesting;
};
