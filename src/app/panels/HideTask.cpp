/*
 * Runs a delay timer, then an opacity animation, then hides the panel. Every start and cancel
 * advances a run number, and a fade remembers the number it began with, so its end can tell
 * whether it still counts.
 */
#include "app/panels/HideTask.h"

#include "app/panels/OverlayPanel.h"

#include <QPropertyAnimation>

HideTask::HideTask(std::chrono::milliseconds delay, CancelledFade onCancel, QObject* parent)
    : QObject(parent)
    , m_onCancel(onCancel)
{
    m_delay.setSingleShot(true);
    m_delay.setTimerType(Qt::PreciseTimer);
    m_delay.setInterval(delay);
    connect(&m_delay, &QTimer::timeout, this, [this] { fade(m_run); });
}

void HideTask::start(OverlayPanel* panel)
{
    cancel();
    m_panel = panel;
    if (panel)
        m_delay.start();
}

void HideTask::cancel()
{
    ++m_run;
    m_delay.stop();
    // An animation stopped before its end does not emit finished(), so fadeEnded() is not reached.
    if (m_onCancel == CancelledFade::stopAtOnce && m_fade)
        m_fade->stop();
}

bool HideTask::isActive() const
{
    // A cancelled fade may still be running, but its number no longer matches.
    return m_delay.isActive() || (m_fade && m_fadeRun == m_run);
}

void HideTask::fade(quint64 run)
{
    if (!m_panel)
        return;
    // With no start value set, the fade begins at the panel's current opacity.
    auto* animation = new QPropertyAnimation(m_panel, "windowOpacity", this);
    animation->setDuration(static_cast<int>(kFade.count()));
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, [this, run] { fadeEnded(run); });
    m_fade = animation;
    m_fadeRun = run;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HideTask::fadeEnded(quint64 run)
{
    if (!m_panel)
        return;
    if (run != m_run) {
        if (m_onCancel == CancelledFade::finishThenRestore)
            m_panel->setAlphaValue(1);
        return;
    }
    m_panel->orderOut();
    emit hidden();
}
