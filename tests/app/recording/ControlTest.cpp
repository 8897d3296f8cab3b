// The recording control: placed at the top centre of the visible frame, following the
// recorder's phase, reporting its buttons, and never taking focus.
#include "app/panels/OverlayPanel.h"
#include "app/panels/PanelButton.h"
#include "app/panels/Screens.h"
#include "app/recording/ControlView.h"
#include "app/recording/RecordDot.h"
#include "app/recording/RecordingControl.h"
#include "app/recording/ScreenRecorder.h"
#include "support/PanelTestSupport.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace panels_test;

namespace {

class RecordingControlTest : public ::testing::Test {
protected:
    // The control and the recorder are shared by the process, so both are put back for the next
    // case. A case that failed early may have no panel yet.
    void TearDown() override
    {
        if (control.panel())
            control.panel()->orderOut();
        ScreenRecorder::shared().preview(ScreenRecorder::Phase::idle, 0);
    }

    // Looked up afresh on each call, because a new recording's control gets a new view while the
    // panel pointer stays usable.
    ControlView* view() const { return control.panel()->findChild<ControlView*>(); }

    RecordingControl& control = RecordingControl::shared();
    QScreen* screen = QGuiApplication::primaryScreen();
};

TEST_F(RecordingControlTest, ShownControlSitsAtTheTopCentreOfTheVisibleFrame)
{
    ScreenRecorder::shared().preview(ScreenRecorder::Phase::recording, 12);
    control.prepare(screen);
    control.show(screen);
    OverlayPanel* panel = control.panel();
    const Rect visible = Screens::visibleFrame(screen);
    EXPECT_TRUE(visible.contains(panel->frame()));
    EXPECT_NEAR(panel->frame().midX(), visible.midX(), 1);
    // The y axis points up here, so maxY is the top edge and the control hangs 8 below it.
    EXPECT_EQ(panel->frame().maxY(), visible.maxY() - 8);
    EXPECT_EQ(panel->alphaValue(), 1.0);
    EXPECT_EQ(capturable(panel->windowNumber()), false);
    EXPECT_EQ(view()->elapsedText(), "00:12");

    // Showing a visible control again only places it: the view stays the same.
    ControlView* first = view();
    control.show(screen);
    EXPECT_EQ(view(), first);

    // Dragged away, the next recording's control starts at the top centre again.
    view()->drag({100, 100});
    view()->drag({40, 60});
    view()->endDrag();
    EXPECT_NE(panel->frame().maxY(), visible.maxY() - 8);
    // prepare() is what forgets the dragged place and the old view; show() alone would leave a
    // visible control's view as it is.
    control.prepare(screen);
    control.show(screen);
    EXPECT_NE(view(), first);
    EXPECT_EQ(panel->frame().maxY(), visible.maxY() - 8);
}

TEST_F(RecordingControlTest, PausedControlOffersResumeAndItsClickIsReportedWithoutFocus)
{
    ScreenRecorder::shared().preview(ScreenRecorder::Phase::paused, 3725);
    control.prepare(screen);
    control.show(screen);
    ControlView* controlView = view();
    // 3725 s is 3600 + 120 + 5, so one hour, two minutes and five seconds; the hour has no leading
    // zero.
    EXPECT_EQ(controlView->elapsedText(), "1:02:05");
    EXPECT_TRUE(controlView->dot()->paused());
    EXPECT_FALSE(controlView->dot()->isPulsing());
    EXPECT_EQ(controlView->pauseButton()->symbol(), "play.fill");
    EXPECT_EQ(controlView->pauseButton()->toolTip(), "Resume");

    QSignalSpy resumed(&control, &RecordingControl::resumeClicked);
    QSignalSpy stopped(&control, &RecordingControl::stopClicked);
    // Read before the first click, so the comparison after both clicks covers either of them
    // taking focus.
    const quint32 activeBefore = activeWindow();
    PanelButton* resume = controlView->pauseButton();
    const QPoint centre = resume->mapToGlobal(resume->rect().center());
    // The button's centre goes from widget to Qt's global coordinates, then through fromQt into
    // the ones that click() takes.
    click(Screens::fromQt(QPointF(centre)));
    EXPECT_EQ(resumed.count(), 1);
    PanelButton* stop = controlView->stopButton();
    click(Screens::fromQt(QPointF(stop->mapToGlobal(stop->rect().center()))));
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(activeWindow(), activeBefore);

    // The view on screen follows the phase without another prepare() or show().
    ScreenRecorder::shared().preview(ScreenRecorder::Phase::recording, 65.9);
    EXPECT_FALSE(controlView->dot()->paused());
    EXPECT_TRUE(controlView->dot()->isPulsing());
    EXPECT_EQ(controlView->pauseButton()->toolTip(), "Pause");
    // 65.9 s is cut to 65, not rounded to 66, so the clock never runs ahead of the recording.
    EXPECT_EQ(controlView->elapsedText(), "01:05");
}

} // namespace
