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
        m_split = xrandr({"--setmonitor", "left", "720/190x900/240+0+0", "screen"})
            && xrandr({"--setmonitor", "right", "720/190x900/240+720+0", "none"})
            && QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 5000);
    }
    ~SplitScreen()
    {
        xrandr({"--delmonitor", "left"});
        xrandr({"--delmonitor", "right"});
        (void)QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 5000);
    }
    bool split() const { return m_split; }

private:
    static bool xrandr(const QStringList& arguments) { return QProcess::execute("xrandr", arguments) == 0; }

    bool m_split = false;
};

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
    SplitScreen screens;
    if (!screens.split())
        GTEST_SKIP() << "the X server cannot be split into two monitors";
    const Rect whole = Screens::fromRoot(Rect(0, 0, 1440, 900));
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
    ASSERT_EQ(overlay.panels().size(), 2u);
    EXPECT_EQ(overlay.panels()[0]->frame(), Screens::frame(Screens::all()[0]));
    EXPECT_EQ(overlay.panels()[1]->frame(), Screens::frame(Screens::all()[1]));
    overlay.finish(std::nullopt);
}

} // namespace
