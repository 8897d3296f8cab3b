// The notice and the area outline: where they land, how long the notice stays, and that a newer
// notice is never faded out unseen.
#include "app/panels/HideTask.h"
#include "app/panels/Notice.h"
#include "app/panels/NoticeView.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/AreaOutline.h"
#include "support/PanelTestSupport.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace panels_test;

namespace {

TEST(AreaOutline, FrameLiesFourPointsOutsideTheAreaAndTakesNoClicks)
{
    AreaOutline::shared().show(Rect(300, 300, 200, 100));
    OverlayPanel* panel = AreaOutline::shared().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frame(), Rect(296, 296, 208, 108));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->clickThrough());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(capturable(panel->windowNumber()), false);

    // The same panel follows the next area; the area itself is never covered by the window.
    AreaOutline::shared().show(Rect(100, 120, 50, 40));
    EXPECT_EQ(AreaOutline::shared().panel(), panel);
    EXPECT_EQ(panel->frame(), Rect(96, 116, 58, 48));
    const QRegion shape = panel->mask();
    EXPECT_FALSE(shape.isEmpty());
    // The mask is in the panel's own coordinates: the frame starts 4 points before the area on
    // both axes, so the 50 by 40 area sits at (4, 4) and has to be a hole in the shape.
    EXPECT_FALSE(shape.intersects(QRect(4, 4, 50, 40)));
    // The outline is a shared object, so its panel would otherwise stay on screen for the tests
    // that follow.
    panel->orderOut();
}

TEST(Notice, LandsOnScreenUnderPointerShowsTextVerbatimAndHidesAfterItsTime)
{
    Notice& notice = Notice::shared();
    // This reads the default from the shared notice, so it has to come before any setDelay() in
    // the same process; the shorter times set in these tests are not put back.
    EXPECT_EQ(notice.hideTask().delay(), std::chrono::milliseconds(2500));
    // A shorter time for the rest: the hide itself is the same.
    constexpr std::chrono::milliseconds kDelay {600};
    notice.hideTask().setDelay(kDelay);
    const QString message = "Couldn’t open <b>Clip</b>.mp4. <img src=x>";
    notice.show(message);
    OverlayPanel* panel = notice.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(notice.text(), message);
    const Rect visible = Screens::visibleFrame(Screens::withMouse());
    // Half of the 480-point width to the left of the middle centres the panel; the tolerance of 1
    // leaves room for rounding to whole points.
    EXPECT_NEAR(panel->frame().minX(), visible.midX() - 240, 1);
    EXPECT_NEAR(panel->frame().minY(), visible.minY() + 0.2 * visible.height(), 1);
    EXPECT_EQ(panel->frame().width(), 480);
    EXPECT_EQ(panel->frame().height(), 80);
    EXPECT_EQ(capturable(panel->windowNumber()), false);
    EXPECT_EQ(panel->alphaValue(), 1.0);

    QElapsedTimer shown;
    shown.start();
    QSignalSpy hidden(&notice.hideTask(), &HideTask::hidden);
    // Stops 200 ms short of the delay, at about 400 of 600 ms, when the fade must not have begun.
    QTest::qWait(int(kDelay.count()) - 200);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->alphaValue(), 1.0);
    ASSERT_TRUE(hidden.wait(3000));
    // The whole life is the delay plus the fade. The clock starts only after show() has returned,
    // so 50 ms of slack covers the head start of the timer.
    EXPECT_GE(shown.elapsed(), (kDelay + HideTask::kFade).count() - 50);
    EXPECT_FALSE(panel->isVisible());
}

TEST(Notice, NewerNoticeDuringFadeIsShownAtFullOpacityForItsOwnTime)
{
    Notice& notice = Notice::shared();
    constexpr std::chrono::milliseconds kDelay {800};
    notice.hideTask().setDelay(kDelay);
    notice.show("First");
    // One spy watches both notices: the count of 1 at the end proves that the interrupted fade of
    // the first never reported itself as hidden.
    QSignalSpy hidden(&notice.hideTask(), &HideTask::hidden);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice.hideTask().isFading(); }, 4000));
    QTest::qWait(100); // well into the fade

    QElapsedTimer second;
    second.start();
    notice.show("Second");
    OverlayPanel* panel = notice.panel();
    EXPECT_EQ(panel->alphaValue(), 1.0);
    // 400 ms is also only half of the second notice's 800 ms delay, so a drop in opacity here
    // could come only from the first fade.
    QTest::qWait(400); // the first fade would have ended by now
    EXPECT_EQ(panel->alphaValue(), 1.0);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(notice.text(), "Second");
    ASSERT_TRUE(hidden.wait(4000));
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_GE(second.elapsed(), (kDelay + HideTask::kFade).count() - 50);
}

TEST(Notice, LongMessageWrapsInsideThePanel)
{
    Notice& notice = Notice::shared();
    notice.show(QString("A long message that goes on and on. ").repeated(5));
    auto* view = notice.panel()->findChild<NoticeView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(notice.panel()->frame().width(), 480);
    EXPECT_LE(view->capsule().width(), 480);
    // Taller than two text lines, which a message left on a single line would not need.
    EXPECT_GT(view->capsule().height(), 2 * QFontMetrics(view->font()).height());
    // Cancels the pending hide before taking the panel away, so that no timer of this test runs on
    // in the shared notice.
    notice.hideTask().cancel();
    notice.panel()->orderOut();
}

} // namespace
