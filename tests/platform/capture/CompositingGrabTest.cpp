/*
 * Grabs frames from a real X session and checks which windows get into them, by comparing single
 * pixels with known colours or rectangles with a reference frame. A test shows windows, builds a
 * filter from a query made at that moment, makes a source from it and then calls grabNow(). Order
 * matters: windows shown after the query are unknown to the filter, and a window that was moved,
 * hidden or closed needs settle() before the next grab. The last test checks redirection itself
 * and therefore runs without the fixture.
 */
#include "CaptureTestSupport.h"

#include "platform/capture/Capturable.h"
#include "platform/capture/CaptureError.h"
#include "platform/capture/FrameSource.h"
#include "platform/capture/MonotonicClock.h"
#include "platform/capture/Redirection.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace capture;

namespace {

QSize screenSize()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}

FramePtr grabNow(FrameSource& source)
{
    // update() and grab() get the same time, so both work on one moment. A reason to stop is
    // recorded as a failure, but the grab still goes ahead.
    const int64_t now = monotonicNs();
    if (auto stop = source.update(now))
        ADD_FAILURE() << stop->toStdString();
    FramePtr frame = source.grab(now);
    EXPECT_TRUE(frame);
    return frame;
}

// Pixels of `area` (root pixels of a full-screen frame) that differ between two frames.
int differences(const Frame& a, const Frame& b, QRect area)
{
    int count = 0;
    // bottom() and right() are inclusive in QRect: a rectangle at y 450 with height 100 ends at
    // 549, hence the <=.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += pixelAt(a, {x, y}) != pixelAt(b, {x, y});
    }
    return count;
}

// The hold exists before a test body starts and outlasts it, so it covers the windows and sources
// made inside.
class CompositingGrabTest : public ::testing::Test {
protected:
    RedirectionHold m_redirection; // as the recorder holds it before its panels show
};

} // namespace

TEST_F(CompositingGrabTest, LeavesOutPanelsAndOwnWindowsButKeepsOrdinaryWindowsAndTheBubble)
{
    auto ordinary = showSolid(Qt::green, {200, 200, 400, 300}, WindowKind::managed);
    auto bubble = showSolid(Qt::cyan, {800, 200, 150, 150}, WindowKind::overlay, true);
    const CaptureFilter filter = primaryDisplayFilter(quint32(bubble->winId()));
    EXPECT_TRUE(filter.excludesSelf);
    // The bubble comes first, then the ordinary window, which is kept without a mark of its own.
    EXPECT_EQ(
        filter.keptWindows, (std::vector<quint32> {quint32(bubble->winId()), quint32(ordinary->winId())}));
    auto source = makeFrameSource(filter, plainConfig(screenSize()));
    ASSERT_TRUE(source->excludesWindows());

    // Half over the ordinary window, half over the desktop.
    const QRect inside = ordinary->geometry();
    // With the client area at x 200 to 599, the panel spans 499 to 698: 101 columns over the
    // window and 99 over the desktop.
    const QRect panelRect(inside.right() - 100, inside.top() + 50, 200, 150);
    auto panel = showSolid(Qt::magenta, panelRect, WindowKind::overlay, false);
    const QRect unmarkedRect(800, 450, 100, 100);
    auto unmarked = showSolid(Qt::yellow, unmarkedRect, WindowKind::overlay);
    const FramePtr frame = grabNow(*source);

    // Twenty pixels in from the first corner lies over the green window. The opposite corner lies
    // over the desktop, whose colour is not known, so there the test can only rule out magenta.
    EXPECT_EQ(pixelAt(*frame, panelRect.topLeft() + QPoint(20, 20)), QColor(Qt::green));
    EXPECT_NE(pixelAt(*frame, panelRect.bottomRight() - QPoint(20, 20)), QColor(Qt::magenta));
    EXPECT_NE(pixelAt(*frame, unmarkedRect.center()), QColor(Qt::yellow));
    EXPECT_EQ(pixelAt(*frame, QPoint(875, 275)), QColor(Qt::cyan));

    // Exactly what the screen shows once the left-out windows are gone.
    panel->hide();
    unmarked->hide();
    settle();
    const FramePtr reference = grabNow(*source);
    EXPECT_EQ(differences(*frame, *reference, panelRect), 0);
    EXPECT_EQ(differences(*frame, *reference, unmarkedRect), 0);
}

TEST_F(CompositingGrabTest, FollowsPanelsShownMovedAndMarkedAfterTheStart)
{
    auto ordinary = showSolid(Qt::darkGreen, {150, 150, 500, 400}, WindowKind::managed);
    const CaptureFilter filter = primaryDisplayFilter();
    auto source = makeFrameSource(filter, plainConfig(screenSize()));
    // Taken before the panel exists, so it shows what must be seen in its place later.
    const FramePtr reference = grabNow(*source);

    const QRect first(ordinary->geometry().topLeft() + QPoint(40, 40), QSize(120, 90));
    auto panel = showSolid(Qt::magenta, first, WindowKind::overlay, false);
    FramePtr frame = grabNow(*source);
    EXPECT_EQ(differences(*frame, *reference, first), 0);

    // Moves and grows the panel: (190, 190) at 120x90 becomes (390, 340) at 180x120, still wholly
    // over the green window, so the reference stays valid there.
    const QRect moved = first.translated(200, 150).adjusted(0, 0, 60, 30);
    panel->setGeometry(moved);
    settle();
    frame = grabNow(*source);
    EXPECT_EQ(differences(*frame, *reference, moved), 0);

    // The bubble's mark keeps a window of ours that the filter did not list.
    setCapturable(panel->winId(), true);
    settle();
    frame = grabNow(*source);
    EXPECT_EQ(pixelAt(*frame, moved.center()), QColor(Qt::magenta));
}

TEST_F(CompositingGrabTest, WithoutCompositingEverythingShowsAndNothingIsClaimed)
{
    auto panel = showSolid(Qt::magenta, {300, 300, 200, 100}, WindowKind::overlay, false);
    // The variable has to cover both the query and the making of the source, as each is expected
    // to report that it cannot leave windows out.
    qputenv("QUILLCAST_ROOT_GRAB", "1");
    const auto content = ShareableContent::query();
    const auto filter
        = CaptureFilter::forDisplay(content, content.primaryDisplay()->id, std::nullopt).value();
    auto source = makeFrameSource(filter, plainConfig(screenSize()));
    qunsetenv("QUILLCAST_ROOT_GRAB");

    EXPECT_FALSE(content.excludesWindows);
    EXPECT_FALSE(filter.excludesSelf);
    // Even a panel marked as not capturable is listed as kept here, because it will be in the
    // picture anyway.
    EXPECT_EQ(filter.keptWindows, std::vector<quint32> {quint32(panel->winId())});
    EXPECT_FALSE(source->excludesWindows());
    EXPECT_EQ(pixelAt(*grabNow(*source), {400, 350}), QColor(Qt::magenta));
}

TEST_F(CompositingGrabTest, WindowCaptureIsTheWholeFrameWithItsTitleBarEvenWhenCovered)
{
    auto window = showSolid(Qt::blue, {300, 200, 480, 320}, WindowKind::managed);
    auto cover = showSolid(Qt::red, {350, 250, 100, 100}, WindowKind::overlay);
    const auto content = ShareableContent::query();
    const auto filter = CaptureFilter::forWindow(content, quint32(window->winId())).value();
    const QRect frameRect = window->frameGeometry();
    ASSERT_GT(frameRect.height(), window->height()) << "the window manager gave the window no title bar";
    EXPECT_EQ(filter.window.frame, frameRect);
    EXPECT_TRUE(filter.excludesSelf);
    EXPECT_TRUE(filter.keptWindows.empty());

    auto source = makeFrameSource(filter, plainConfig(frameRect.size()));
    const FramePtr frame = grabNow(*source);
    ASSERT_EQ(QSize(frame->width, frame->height), frameRect.size());
    // Frame pixels count from the outer corner, client pixels from below the title bar. With a
    // border of 1 and a title bar of 20, client (100, 100) is frame pixel (101, 120).
    const QPoint clientOrigin = window->geometry().topLeft() - frameRect.topLeft();
    // Client (100, 100) is root (400, 300), the middle of the red cover; client (400, 300) lies
    // clear of it.
    EXPECT_EQ(pixelAt(*frame, clientOrigin + QPoint(100, 100)), QColor(Qt::blue)) << "under the cover";
    EXPECT_EQ(pixelAt(*frame, clientOrigin + QPoint(400, 300)), QColor(Qt::blue));
    EXPECT_NE(pixelAt(*frame, {frameRect.width() / 2, 2}), QColor(Qt::blue)) << "the title bar";
}

TEST_F(CompositingGrabTest, AClosedWindowEndsTheCapture)
{
    auto window = showSolid(Qt::blue, {300, 200, 300, 200}, WindowKind::managed);
    const auto filter = CaptureFilter::forWindow(ShareableContent::query(), quint32(window->winId())).value();
    auto source = makeFrameSource(filter, plainConfig(window->frameGeometry().size()));
    EXPECT_EQ(source->update(monotonicNs()), std::nullopt);
    // Destroys the X window; settle() then makes sure the server has done so before update() is
    // asked again.
    window.reset();
    settle();
    EXPECT_EQ(source->update(monotonicNs()), QStringLiteral("The window closed."));
}

TEST_F(CompositingGrabTest, ThePointerAndItsClicksAreDrawnOnlyWhenAskedFor)
{
    auto window = showSolid(Qt::white, {200, 200, 400, 300}, WindowKind::overlay, true);
    const QPoint at(400, 350);
    movePointer(at);
    const CaptureFilter filter = primaryDisplayFilter();
    // 61 pixels each way with the pointer in the middle: x 370 to 430 and y 320 to 380, wholly
    // inside the white window, so anything not white was drawn by the source.
    const QRect around(at - QPoint(30, 30), QSize(61, 61));
    auto changed = [&](const Frame& frame) { // pixels near the pointer that are not the window's white
        int count = 0;
        for (int y = around.top(); y <= around.bottom(); ++y) {
            for (int x = around.left(); x <= around.right(); ++x)
                count += pixelAt(frame, {x, y}) != QColor(Qt::white);
        }
        return count;
    };

    StreamConfiguration config = plainConfig(screenSize());
    auto plain = makeFrameSource(filter, config);
    EXPECT_EQ(changed(*grabNow(*plain)), 0);

    config.showsCursor = true;
    auto withPointer = makeFrameSource(filter, config);
    EXPECT_GT(changed(*grabNow(*withPointer)), 20);

    config.showsCursor = false;
    config.showsClicks = true;
    auto withClicks = makeFrameSource(filter, config);
    // Grabs once before the click, so the source is already running when it comes.
    grabNow(*withClicks);
    click();
    EXPECT_GT(changed(*grabNow(*withClicks)), 100) << "a ring around the click";
    // With the 50 ms in click(), at least 500 ms have passed since the press.
    QTest::qWait(450);
    EXPECT_EQ(changed(*grabNow(*withClicks)), 0) << "the ring has faded";
}

// Redirection makes the server copy every repaint once more: on its own a grabber redirects only the
// windows whose pixels it reads, and only while it reads them.
TEST(CompositingGrabRedirection, OnlyTheWindowsWhosePixelsAreReadAreRedirected)
{
    // Marked as recorded, so that they stay in the picture although they are this process's.
    auto under = showSolid(Qt::green, {200, 200, 300, 200}, WindowKind::overlay, true);
    auto apart = showSolid(Qt::blue, {700, 200, 300, 200}, WindowKind::overlay, true);
    const auto id = [](const std::unique_ptr<QWidget>& w) { return quint32(w->winId()); };
    {
        auto source = makeFrameSource(primaryDisplayFilter(), plainConfig(screenSize()));
        grabNow(*source);
        settle();
        EXPECT_FALSE(redirected(id(under)));
        EXPECT_FALSE(redirected(id(apart)));

        const QRect first(250, 250, 100, 100);
        auto panel = showSolid(Qt::magenta, first, WindowKind::overlay, false);
        // Two grabs are needed: the first finds the panel and begins to redirect the window below,
        // which repaints during settle(); the second can read its pixels.
        grabNow(*source);
        settle(); // the window under it paints what it was never asked to show before
        EXPECT_EQ(pixelAt(*grabNow(*source), first.center()), QColor(Qt::green));
        EXPECT_TRUE(redirected(id(under)));
        EXPECT_FALSE(redirected(id(apart)));

        // From x 250 to 349 over the green window to 750 to 849 over the blue one, so redirection
        // has to pass from one to the other.
        const QRect moved(750, 250, 100, 100);
        panel->setGeometry(moved);
        settle();
        grabNow(*source);
        settle();
        EXPECT_EQ(pixelAt(*grabNow(*source), moved.center()), QColor(Qt::blue));
        EXPECT_FALSE(redirected(id(under))) << "no longer under the panel";
        EXPECT_TRUE(redirected(id(apart)));

        panel->hide();
        settle();
        grabNow(*source);
        settle();
        EXPECT_FALSE(redirected(id(under)));
        EXPECT_FALSE(redirected(id(apart)));
    }
    {
        const auto content = ShareableContent::query();
        const auto filter = CaptureFilter::forWindow(content, id(apart)).value();
        auto source = makeFrameSource(filter, plainConfig(apart->size()));
        EXPECT_EQ(pixelAt(*grabNow(*source), {10, 10}), QColor(Qt::blue));
        settle();
        EXPECT_TRUE(redirected(id(apart))) << "a window capture reads the window's own pixmap";
        EXPECT_FALSE(redirected(id(under)));
    }
    // The source went with the block above; settle() gives the server time to end the redirection.
    settle();
    EXPECT_FALSE(redirected(id(apart))) << "the grabber ends what it began";
}
