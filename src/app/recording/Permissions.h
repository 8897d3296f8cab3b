#pragma once

#include <array>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QTimer>
#include <set>

// Which of the three things a recording may need are possible right now: reading the screen, a
// microphone and a camera. X11 has no consent prompt, so "granted" means the session can do it now
// (an X11 session whose root can be read; a PulseAudio server with an input; a video device that
// opens). Kept current by a poll that runs from the first refresh() until the process ends.
// Main thread only.
class Permissions : public QObject {
    Q_OBJECT
public:
    enum class Kind { screen, microphone, camera };
    static constexpr std::array<Kind, 3> allKinds {Kind::screen, Kind::microphone, Kind::camera};

    // The repeating poll. Qt timers take no tolerance of their own, so the slack the poll allows
    // is kept beside it; the timer runs coarse, which stays within that slack.
    class PollTimer : public QTimer {
    public:
        PollTimer(double seconds, QObject* parent);
        double seconds() const { return m_seconds; }
        double tolerance() const { return m_seconds / 10; }

    private:
        double m_seconds;
    };

    static constexpr double kFastPoll = 1.5; // seconds, while something is missing
    static constexpr double kSlowPoll = 20; // once everything is granted

    // Exactly "screen", "microphone" and "camera".
    static QString rawValue(Kind kind);
    static std::optional<Kind> fromRawValue(const QString& rawValue);
    // What makes the kind possible on this system; shown where a link to privacy settings would be.
    static QString hint(Kind kind);

    // Made on first use, kept for the life of the process. Making it reads nothing and starts no
    // poll.
    static Permissions& shared();

    // Observed (grantedChanged, only when the set changes).
    const std::set<Kind>& granted() const { return m_granted; }
    bool isGranted(Kind kind) const { return m_granted.count(kind) != 0; }
    // Whether a sound server answered the last refresh(): without one no setting brings the
    // microphone back.
    bool soundServerAnswered() const { return m_soundServer; }
    // The poll; none before the first refresh(). Replaced when its interval changes, never stopped.
    const PollTimer* timer() const { return m_timer; }

    // Reads all three, updates granted and switches the poll between fast and slow.
    void refresh();
    // Whether the kind is possible. With no prompt to show, this refreshes and answers at once;
    // it never opens anything.
    QCoro::Task<bool> request(Kind kind);
    // Whether the screen can be read now. Does not touch granted; the poll brings it up to date.
    bool requestScreen();

signals:
    void grantedChanged();

private:
    Permissions() = default;

    void schedule();

    std::set<Kind> m_granted;
    bool m_soundServer = false;
    PollTimer* m_timer = nullptr;
};
