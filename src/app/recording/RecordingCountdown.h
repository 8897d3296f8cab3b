#pragma once

#include "kit/Rect.h"

#include <memory>
#include <qcoro/qcorotask.h>
#include <QObject>

class CancelToken;
class OverlayPanel;
class QScreen;

// The 3, 2, 1 before a recording starts, in the middle of the recorded screen. Esc cancels it
// while it runs, and so does the recorder's stop command through task().
class RecordingCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr double kPanelSide = 200;

    static RecordingCountdown& shared();

    // Observed (numberChanged): the digit on show.
    int number() const { return m_number; }
    OverlayPanel* panel() const { return m_panel; }
    // The ticking of the latest run; cancelling it ends that run with false.
    CancelToken* task() const { return m_task.get(); }

    // True when the count ran out, false when it was cancelled.
    QCoro::Task<bool> run(QScreen* screen);
    // Shows the panel centred on the screen's full frame, making it on first use.
    void show(QScreen* screen);
    // A new panel hosting the countdown, not kept, placed or shown.
    static OverlayPanel* makePanel(Rect::Size size);

signals:
    void numberChanged();

private:
    RecordingCountdown() = default;

    void setNumber(int number);
    QCoro::Task<bool> tick(std::shared_ptr<CancelToken> token);

    int m_number = 3;
    OverlayPanel* m_panel = nullptr;
    std::shared_ptr<CancelToken> m_task;
};
