#pragma once

#include <QObject>

class OverlayPanel;
class QScreen;

// The floating control at the top centre of the recorded screen while a recording runs or is
// paused: the record dot, the elapsed time (the handle to move it), Pause or Resume, and Stop.
// The buttons report through the signals; the recorder acts on them.
class RecordingControl : public QObject {
    Q_OBJECT
public:
    static RecordingControl& shared();

    OverlayPanel* panel() const { return m_panel; }

    // Makes the control with a fresh view and orders it in, invisible, at the top centre.
    void prepare(QScreen* screen);
    // Prepares the control unless it is on screen already, places it and makes it opaque.
    void show(QScreen* screen);

signals:
    void pauseClicked();
    void resumeClicked();
    void stopClicked();

private:
    RecordingControl() = default;

    void place(QScreen* screen);

    OverlayPanel* m_panel = nullptr;
};
