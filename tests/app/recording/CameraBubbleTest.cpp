// The camera bubble: placed from the stored frame inside its container, always capturable,
// moved or resized by where it is pressed, and its frame kept in the recording options.
#include "app/recording/CameraBubble.h"
#include "app/panels/OverlayPanel.h"
#include "app/recording/BubbleView.h"
#include "app/recording/ScreenRecorder.h"
#include "kit/Bubble.h"
#include "platform/capture/CameraFeed.h"
#include "platform/capture/CameraSource.h"
#include "support/PanelTestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <qcoro/qcorotask.h>
#include <QMenu>
#include <QSignalSpy>

using namespace panels_test;

namespace {

const Rect kContainer(100, 50, 1200, 800); // largest bubble: 320

class CameraBubbleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before the feed first starts: the test picture stands in for a camera.
        capture::setCameraInput(capture::CameraInput::testPicture);
        RecordingOptions options = ScreenRecorder::shared().options();
        options.bubbleFrame.reset();
        options.bubbleDiameter = Bubble::medium;
        ScreenRecorder::shared().setOptions(options);
        // An earlier test process may have left its (reused) window id as the active one.
        activeBefore = activeWindow();
        QCoro::waitFor(bubble.show(kContainer));
        view = bubble.panel()->findChild<BubbleView*>();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { view->hideCamera(); }

    CameraBubble& bubble = CameraBubble::shared();
    BubbleView* view = nullptr;
    quint32 activeBefore = 0;
};

TEST_F(CameraBubbleTest, ShowsNearTheContainersBottomLeftAndIsAlwaysCapturable)
{
    OverlayPanel* panel = bubble.panel();
    EXPECT_EQ(panel->frame(), Bubble::frame(std::nullopt, Bubble::medium, kContainer));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->level(), OverlayPanel::kFloating);
    EXPECT_EQ(capturable(panel->windowNumber()), true);
    EXPECT_EQ(activeWindow(), activeBefore);
}

TEST_F(CameraBubbleTest, PressInsideTheRimMovesAndBeyondItResizes)
{
    OverlayPanel* panel = bubble.panel();
    const Rect start = panel->frame();
    const Rect::Point centre {start.midX(), start.midY()};
    const double edge = start.width() * 0.5 - BubbleView::kRim;

    view->pressAt({centre.x + edge, centre.y}); // exactly on the inner edge of the rim: moves
    view->dragTo({centre.x + edge + 30, centre.y + 20});
    view->release();
    EXPECT_EQ(panel->frame(), Rect(start.minX() + 30, start.minY() + 20, start.width(), start.height()));
    EXPECT_EQ(ScreenRecorder::shared().options().bubbleFrame, panel->frame());

    const Rect moved = panel->frame();
    const Rect::Point middle {moved.midX(), moved.midY()};
    view->pressAt({middle.x + edge + 1, middle.y}); // on the rim: resizes around the centre
    view->dragTo({middle.x + 130, middle.y});
    view->release();
    EXPECT_EQ(panel->frame().width(), 260);
    EXPECT_EQ(panel->frame().midX(), middle.x);
    EXPECT_EQ(ScreenRecorder::shared().options().bubbleDiameter, 260);

    view->pressAt({middle.x + 129, middle.y});
    view->dragTo({middle.x + 5000, middle.y}); // far past the largest size
    view->release();
    EXPECT_TRUE(kContainer.contains(panel->frame()));
    EXPECT_LE(panel->frame().width(), Bubble::maxDiameter(kContainer));
}

TEST_F(CameraBubbleTest, ScrollPinchAndMenuResizeIt)
{
    OverlayPanel* panel = bubble.panel();
    view->scrollBy(20);
    EXPECT_EQ(panel->frame().width(), 220);
    view->scrollBy(-40);
    EXPECT_EQ(panel->frame().width(), 180);
    view->magnify(0.5);
    EXPECT_EQ(panel->frame().width(), 270);

    view->pickSize(Bubble::medium);
    std::unique_ptr<QMenu> menu(view->makeMenu());
    QStringList checked;
    for (QAction* item : menu->actions()) {
        if (item->isChecked())
            checked << item->text();
    }
    EXPECT_EQ(checked, QStringList {"Medium"});
    EXPECT_EQ(menu->actions().back()->text(), "Hide Camera");

    view->scrollBy(50); // 250: no preset
    menu.reset(view->makeMenu());
    for (QAction* item : menu->actions())
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
}

TEST_F(CameraBubbleTest, HideCameraHidesTheBubbleAndTheNextShowBringsItBack)
{
    view->hideCamera();
    EXPECT_FALSE(bubble.panel()->isVisible());
    QCoro::waitFor(bubble.show(kContainer));
    EXPECT_TRUE(bubble.panel()->isVisible());
}

TEST_F(CameraBubbleTest, ShowsTheCameraPictureMirroredInItsCircle)
{
    ASSERT_TRUE(bubble.feed().hasInput());
    QSignalSpy pictures(&bubble.feed(), &capture::CameraFeed::frame);
    ASSERT_TRUE(pictures.wait(5000));
    QCoreApplication::processEvents();
    const QImage drawn = view->grab().toImage();
    const int quarter = drawn.width() / 4;
    const int middle = drawn.height() / 2;
    // Mirrored like a looking glass: the picture's left half shows on the right.
    EXPECT_EQ(drawn.pixel(quarter, middle), capture::TestPicture::kRight);
    EXPECT_EQ(drawn.pixel(drawn.width() - quarter, middle), capture::TestPicture::kLeft);
    // Outside the circle nothing of the picture shows.
    EXPECT_NE(drawn.pixel(1, 1), capture::TestPicture::kRight);
    EXPECT_NE(drawn.pixel(1, 1), capture::TestPicture::kLeft);
}

} // namespace
