#include "app/shell/WindowHook.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

WindowHook::WindowHook(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

bool WindowHook::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (!m_shownOnce) {
            m_shownOnce = true;
            clear();
        }
        break;
    case QEvent::Close:
        m_reopened = true;
        break;
    case QEvent::WindowActivate:
        if (m_reopened && m_window->isVisible()) {
            m_reopened = false;
            clear();
        }
        break;
    default:
        break;
    }
    return false;
}

void WindowHook::clear()
{
    QWidget* window = m_window;
    // Focusing the window itself, not clearFocus(): after a plain clear, Qt hands the focus to
    // the first control at the next activation.
    QTimer::singleShot(0, window, [window] {
        if (window->focusPolicy() == Qt::NoFocus)
            window->setFocusPolicy(Qt::ClickFocus);
        window->setFocus(Qt::OtherFocusReason);
    });
}
