/*
 * Lets a coroutine wait for a time span that a shared token can cut short. sleepFor() awaits a
 * Sleep, whose wake handler runs on the timer's timeout or the token's signal, whichever comes
 * first. cancel() sets the flag before it emits, and the resumed coroutine learns the outcome from
 * that flag.
 */
#include "app/recording/CancelToken.h"

#include <coroutine>
#include <QCoreApplication>
#include <QTimer>

namespace {

// Resumes the waiting coroutine from the event loop, never from inside the signal that ended the
// wait, so the timer is not destroyed while it is still emitting.
class Sleep {
public:
    Sleep(std::chrono::milliseconds duration, CancelToken* token)
        : m_duration(duration)
        , m_token(token)
    {
    }

    // A token cancelled earlier emits nothing more, so without this check the wait would last its
    // full time.
    bool await_ready() const { return m_token->isCancelled(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        const auto wake = [this, waiting] {
            if (m_woken)
                return;
            m_woken = true;
            m_timer->stop();
            QObject::disconnect(m_onCancel);
            QMetaObject::invokeMethod(
                qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(m_timer.get(), &QTimer::timeout, wake);
        m_onCancel = QObject::connect(m_token, &CancelToken::cancelled, wake);
        m_timer->start(m_duration);
    }

    // Asks the token, not what woke it: a cancel between the timeout and the queued resume also
    // gives false.
    bool await_resume() const { return !m_token->isCancelled(); }

private:
    std::chrono::milliseconds m_duration;
    CancelToken* m_token;
    std::unique_ptr<QTimer> m_timer;
    QMetaObject::Connection m_onCancel;
    bool m_woken = false;
};

} // namespace

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, std::shared_ptr<CancelToken> token)
{
    // Sleep holds a bare pointer; the shared_ptr parameter lives in this coroutine's frame and
    // keeps the token alive meanwhile.
    co_return co_await Sleep(duration, token.get());
}
