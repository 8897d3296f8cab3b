// Two screens side by side (the test server's one screen split into two monitors): panels go to
// the screen under the pointer, and the picker covers each screen with its own panel.
#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/SelectionOverlay.h"
#include "support/PanelTestSupport.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

using namespace panels_test;

namespace {

// Splits the server's screen into a left and a right monitor for the life of the object.
class SplitScreen {
public:
    SplitScreen()
    {
        // Each geometry reads width in pixels/millimetres x height in pixels/millimetres + x + y,
        // so the 1440 x 900 screen becomes two halves of 720 x 900 that meet at x = 720. Qt hears
        // of the new monitors through events, hence the wait that serves them; a failed call skips
        // the rest and leaves the split false.
        m_split = xrandr({"--setmonitor", "left", "720/190x900/240+0+0", "screen"})
            && xrandr({"--setmonitor", "right", "720/190x900/240+720+0", "none"})
            && QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 5000);
    }
    // Both monitors are deleted even when only one was made, and the wait lets Qt see a single
    // screen again before the next test starts.
    ~SplitScreen()
    {
        xrandr({"--delmonitor", "left"});
        xrandr({"--delmonitor", "right"});
        (void)QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 5000);
    }
    bool split() const { return m_split; }

private:
    // A tool that is not installed counts as a failure too: execute then gives a negative number,
    // not 0.
    static bool xrandr(const QStringList& arguments) { return QProcess::execute("xrandr", arguments) == 0; }

    bool m_split = false;
};

std::string text(const Rect& r)
{
    return QStringLiteral("(%1, %2) %3 × %4")
        .arg(r.minX())
        .arg(r.minY())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// Gives null for a point that lies on none of the screens.
QScreen* screenAt(Rect::Point point)
{
    for (QScreen* screen : Screens::all()) {
        if (Screens::mouseInRect(point, Screens::frame(screen)))
            return screen;
    }
    return nullptr;
}

TEST(MultiScreen, PanelsLandOnTheScreenUnderThePointer)
{
    // Lives until the test returns, also through the skip below, so a split that got only halfway
    // is undone as well.
    SplitScreen screens;
    if (!screens.split())
        GTEST_SKIP() << "the X server cannot be split into two monitors";
    const Rect whole = Screens::fromRoot(Rect(0, 0, 1440, 900));
    // The right monitor starts at 720, so 1000 lies 280 pixels inside it.
    const Rect::Point onRight {whole.minX() + 1000, whole.midY()};
    QScreen* right = screenAt(onRight);
    ASSERT_NE(right, nullptr);
    movePointer(onRight);
    EXPECT_EQ(Screens::withMouse(), right);
    EXPECT_EQ(Screens::containing(Rect(onRight.x, onRight.y, 100, 100)), right);

    Notice::shared().show("On the right");
    const Rect visible = Screens::visibleFrame(right);
    EXPECT_NEAR(Notice::shared().panel()->frame().midX(), visible.midX(), 1);
    EXPECT_TRUE(Screens::frame(right).contains(Notice::shared().panel()->frame()));

    SelectionOverlay& overlay = SelectionOverlay::shared();
    overlay.open(SelectionOverlay::Mode::area);
    // Has to stop the test when it fails, since the next lines index both panels.
    ASSERT_EQ(overlay.panels().size(), 2u);
    EXPECT_EQ(overlay.panels()[0]->frame(), Screens::frame(Screens::all()[0]));
    EXPECT_EQ(overlay.panels()[1]->frame(), Screens::frame(Screens::all()[1]));
    // The overlay is shared by the tests, so the pick is ended here without a selection.
    overlay.finish(std::nullopt);
}

TEST(MultiScreen, AnAreaDragStaysOnTheScreenWhereItBegan)
{
    SplitScreen screens;
    if (!screens.split())
        GTEST_SKIP() << "the X server cannot be split into two monitors";
    const Rect whole = Screens::fromRoot(Rect(0, 0, 1440, 900));
    const Rect left = Screens::frame(screenAt({whole.minX() + 100, whole.midY()}));
    const Rect right = Screens::frame(screenAt({whole.minX() + 1000, whole.midY()}));
    ASSERT_NE(left, right);
    SelectionOverlay& overlay = SelectionOverlay::shared();
    // The vertical axis points up, so minY is a screen's bottom edge. The first drag leaves the
    // left screen sideways: its width is cut at the shared edge, 720 - 260 = 460, and its height
    // is 500 - 150 = 350. The second runs out through the left edge and the bottom, which leaves
    // 100 x 300 in the corner. The third stays inside and is not cut.
    const struct {
        const char* name;
        Rect::Point from, to;
        Rect expected;
    } cases[] = {
        {"left into right", {left.minX() + 260, left.minY() + 500}, {right.minX() + 180, left.minY() + 150},
            Rect(left.minX() + 260, left.minY() + 150, left.maxX() - left.minX() - 260, 350)},
        {"right into left, past the bottom", {right.minX() + 100, right.minY() + 300},
            {left.minX() + 500, right.minY() - 50}, Rect(right.minX(), right.minY(), 100, 300)},
        {"within one screen", {left.minX() + 100, left.minY() + 100}, {left.minX() + 300, left.minY() + 200},
            Rect(left.minX() + 100, left.minY() + 100, 200, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, so that no drag starts from the one before.
        overlay.open(SelectionOverlay::Mode::area);
        overlay.press(c.from);
        overlay.drag(c.to);
        ASSERT_TRUE(overlay.dragRect());
        EXPECT_EQ(text(*overlay.dragRect()), text(c.expected));
        overlay.finish(std::nullopt);
    }
}

} // namespace
