#pragma once

#include "kit/Rect.h"

#include <qcoro/qcorotask.h>
#include <QObject>

class OverlayPanel;
namespace capture {
class CameraFeed;
}

// The round, mirrored camera picture that floats inside the recorded region and, unlike every
// other panel, is part of the recording. The user moves and resizes it; its last frame and
// diameter are kept in the recording options.
class CameraBubble : public QObject {
    Q_OBJECT
public:
    static CameraBubble& shared();

    OverlayPanel* panel() const { return m_panel; }
    capture::CameraFeed& feed() const { return *m_feed; }
    // The region the bubble is kept inside, in global points.
    const Rect& container() const { return m_container; }

    // Shows the bubble inside the container (global points); returns once the camera runs.
    QCoro::Task<> show(Rect container);
    // Keeps the panel's frame and width in the recording options.
    void save();

private:
    CameraBubble();

    OverlayPanel* m_panel = nullptr;
    capture::CameraFeed* m_feed;
    Rect m_container;
};
