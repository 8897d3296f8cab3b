#include "app/recording/ScreenRecorder.h"

#include "app/recording/Store.h"

ScreenRecorder& ScreenRecorder::shared()
{
    // Never deleted: views and queued reports may reach it until the process ends.
    static ScreenRecorder* const recorder = new ScreenRecorder;
    return *recorder;
}

ScreenRecorder::ScreenRecorder()
    : m_options(Store::loadOptions())
{
}

void ScreenRecorder::setOptions(const RecordingOptions& options)
{
    if (options == m_options)
        return;
    m_options = options;
    Store::save(m_options);
    emit optionsChanged();
}

void ScreenRecorder::updateOptions(const std::function<void(RecordingOptions&)>& change)
{
    const RecordingOptions before = m_options;
    change(m_options);
    if (!(m_options == before))
        Store::save(m_options);
    emit optionsChanged();
}

void ScreenRecorder::preview(Phase phase, double elapsed)
{
    m_time = RecordedTime {elapsed, std::nullopt};
    setPhase(phase);
}

void ScreenRecorder::outputDidFinish(OutputId id)
{
    const auto waiter = m_waiters.find(id);
    if (waiter == m_waiters.end()) {
        m_finished.insert(id);
        return;
    }
    const std::function<void()> resume = std::move(waiter->second);
    m_waiters.erase(waiter);
    resume();
}

void ScreenRecorder::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}
