/*
 * Owns the camera feed and the panel that shows it, and ties both to the recorder's options.
 * show() takes the frame from those options, and save() writes the panel's present frame back, so
 * the next show starts from it.
 */
#include "app/recording/CameraBubble.h"

#include "app/panels/OverlayPanel.h"
#include "app/recording/BubbleView.h"
#include "app/recording/ScreenRecorder.h"
#include "kit/Bubble.h"
#include "platform/capture/CameraFeed.h"

#include <qcoro/qcorofuture.h>

CameraBubble& CameraBubble::shared()
{
    // Never deleted, so its objects are not torn down after the application object at exit.
    static CameraBubble* bubble = new CameraBubble;
    return *bubble;
}

CameraBubble::CameraBubble()
    : m_feed(new capture::CameraFeed)
{
    m_feed->setParent(this);
}

QCoro::Task<> CameraBubble::show(Rect container)
{
    // Kept because the view reads it for later moves and resizes.
    m_container = container;
    const RecordingOptions& options = ScreenRecorder::shared().options();
    const Rect frame = Bubble::frame(options.bubbleFrame, options.bubbleDiameter, container);
    if (!m_panel) {
        m_panel = new OverlayPanel(frame, OverlayPanel::kFloating, false);
        m_panel->setCapturable(true); // its picture belongs in the movie, in every mode
        m_panel->host(new BubbleView(*this), false);
    }
    // Needed for a panel kept from an earlier show, which may still have its old frame.
    m_panel->setFrame(frame);
    m_panel->orderFrontRegardless();
    co_await m_feed->start();
}

void CameraBubble::save()
{
    if (!m_panel)
        return;
    const Rect frame = m_panel->frame();
    ScreenRecorder& recorder = ScreenRecorder::shared();
    // Changes a copy of the current options, so the other settings survive.
    RecordingOptions options = recorder.options();
    options.bubbleFrame = frame;
    recorder.setOptions(options);
    options.bubbleDiameter = frame.width();
    recorder.setOptions(options);
}
