#pragma once

#include <QObject>

class QWidget;

// Keeps the keyboard focus off every control of a window when it first opens and again when
// it comes back after having been closed: the window itself then holds the focus. An ordinary
// switch between windows leaves the user's focus where it was.
class WindowHook : public QObject {
    Q_OBJECT
public:
    // Watches `window` (a top-level widget); owned by it.
    explicit WindowHook(QWidget* window);

    bool reopened() const { return m_reopened; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After the current event has been handled; the window is the timer's context, so a window
    // deleted before then is never touched.
    void clear();

    QWidget* m_window;
    bool m_shownOnce = false;
    bool m_reopened = false;
};
