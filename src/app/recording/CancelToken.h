#pragma once

#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>
#include <QObject>

// Cancellation of a running flow, which checks it where it waits. Coroutines here cannot be
// cancelled from outside, so the flow and whoever may stop it share one token.
class CancelToken : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    // Idempotent; the first call wakes a sleep in progress.
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Sleeps on a precise timer. True when the whole time passed, false as soon as the token is
// cancelled (at once when it already is).
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, std::shared_ptr<CancelToken> token);
