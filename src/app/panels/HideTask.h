#pragma once

#include <chrono>
#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

class OverlayPanel;

// The pending auto-hide of a panel: after a delay the panel fades out over 0.3 s and is ordered
// out. A newer start cancels the older run, which then never orders the panel out.
class HideTask : public QObject {
    Q_OBJECT
public:
    enum class CancelledFade {
        // The fade stops where it is; whoever cancelled sets the opacity it wants.
        stopAtOnce,
        // The fade runs to its end, then the panel returns to full opacity and stays.
        finishThenRestore,
    };

    static constexpr std::chrono::milliseconds kFade {300};

    HideTask(std::chrono::milliseconds delay, CancelledFade onCancel, QObject* parent = nullptr);

    std::chrono::milliseconds delay() const { return m_delay.intervalAsDuration(); }
    // For the next start; a run already waiting keeps its time.
    void setDelay(std::chrono::milliseconds delay) { m_delay.setInterval(delay); }

    void start(OverlayPanel* panel);
    void cancel();
    // A run waits for its delay or fades, and has not been cancelled.
    bool isActive() const;
    bool isFading() const { return m_fade != nullptr; }

signals:
    // The panel was ordered out by the end of a run.
    void hidden();

private:
    void fade(quint64 run);
    void fadeEnded(quint64 run);

    CancelledFade m_onCancel;
    QTimer m_delay;
    QPointer<OverlayPanel> m_panel;
    QPointer<QPropertyAnimation> m_fade;
    quint64 m_run = 0;
    quint64 m_fadeRun = 0;
};
