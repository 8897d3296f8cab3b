// The panel base on the test session's X server: panels never take focus, keep their own stacking
// order above other windows, carry the capture mark, and are placed through the global frame.
#include "app/panels/OverlayPanel.h"
#include "app/panels/PanelButton.h"
#include "app/panels/Screens.h"
#include "support/PanelTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace panels_test;

namespace {

// Position of a window in the stacking order, where a larger index means nearer the top. A window
// that is not listed gets the size of the list, so callers check for an index below that size
// before trusting a comparison.
std::ptrdiff_t stackIndex(quint32 window)
{
    const auto order = stackingOrder();
    return std::find(order.begin(), order.end(), window) - order.begin();
}

TEST(OverlayPanel, ShownPanelIsNeverActiveAndIsLeftOutOfCapture)
{
    ForeignWindow other(100, 100, 300, 200);
    click(Screens::fromRoot({150, 150, 0, 0}).origin); // make the other client's window active
    // Taken after the click on the other window, so the later comparison shows that the panel did
    // not take over an activation that really existed.
    const quint32 activeBefore = activeWindow();

    OverlayPanel panel(Rect(400, 400, 200, 100), OverlayPanel::kStatusBar, false);
    panel.orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return stackIndex(panel.windowNumber()) < std::ssize(stackingOrder()); }, 2000));
    // The middle of the panel, which covers 400 to 600 across and 400 to 500 up.
    click({500, 450});
    // That nothing becomes active cannot be waited for as a condition, so a fixed pause gives a
    // wrong activation time to show up.
    QTest::qWait(100);

    EXPECT_TRUE(overrideRedirect(panel.windowNumber()));
    EXPECT_NE(activeWindow(), panel.windowNumber());
    EXPECT_EQ(activeWindow(), activeBefore);
    EXPECT_EQ(capturable(panel.windowNumber()), false);
    EXPECT_FALSE(panel.isCapturable());
}

TEST(OverlayPanel, SnapshotModeWhenMadeMakesPanelCapturable)
{
    // The variable is read while a panel is constructed. Each panel is made under a different
    // setting and checked only after the variable is gone, so the mark must be fixed at
    // construction.
    qputenv("APP_SNAPSHOT", "/tmp/quillcast-snapshots");
    OverlayPanel photographed(Rect(0, 0, 50, 50), OverlayPanel::kFloating, true);
    qunsetenv("APP_SNAPSHOT");
    OverlayPanel ordinary(Rect(0, 0, 50, 50), OverlayPanel::kFloating, true);
    // Set but empty counts the same as not set.
    qputenv("APP_SNAPSHOT", "");
    OverlayPanel emptyValue(Rect(0, 0, 50, 50), OverlayPanel::kFloating, true);
    qunsetenv("APP_SNAPSHOT");

    EXPECT_EQ(capturable(photographed.windowNumber()), true);
    EXPECT_EQ(capturable(ordinary.windowNumber()), false);
    EXPECT_EQ(capturable(emptyValue.windowNumber()), false);
}

TEST(OverlayPanel, HigherLevelStaysAboveLowerLevelAndOrdinaryWindows)
{
    OverlayPanel top(Rect(300, 300, 100, 100), OverlayPanel::kScreenSaver, true);
    OverlayPanel middle(Rect(320, 320, 100, 100), OverlayPanel::kStatusBar, true);
    top.orderFrontRegardless();
    middle.orderFrontRegardless(); // shown later, yet below the higher level
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return stackIndex(top.windowNumber()) > stackIndex(middle.windowNumber()); }, 2000));

    // A window another client maps and its window manager raises afterwards still ends up below.
    ForeignWindow other(250, 250, 300, 300);
    // A window manager may put a client's window inside a frame of its own, and the stacking order
    // lists top-level windows, so the frame is what gets compared.
    const quint32 frame = topLevelOf(other.id());
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackIndex(middle.windowNumber()) > stackIndex(frame); }, 2000));
    EXPECT_GT(stackIndex(top.windowNumber()), stackIndex(middle.windowNumber()));
}

TEST(OverlayPanel, FrameRoundTripsThroughGlobalCoordinates)
{
    OverlayPanel panel(Rect(296, 296, 208, 108), OverlayPanel::kStatusBar, true);
    EXPECT_EQ(panel.frame(), Rect(296, 296, 208, 108));
    const QRectF qt = Screens::toQt(Rect(296, 296, 208, 108));
    // Qt measures y downwards from the top, the global frame upwards from the bottom, so the
    // corner is compared after conversion.
    EXPECT_EQ(panel.geometry().topLeft(), qt.topLeft().toPoint());
    // The origin is the bottom-left corner: moving it keeps the size.
    panel.setFrameOrigin({10, 20});
    EXPECT_EQ(panel.frame(), Rect(10, 20, 208, 108));
}

TEST(OverlayPanel, FittingGivesAFixedSizeViewExactlyItsSize)
{
    OverlayPanel panel(Rect(0, 0, 10, 10), OverlayPanel::kStatusBar, false);
    auto* view = new QWidget;
    view->setFixedSize(304, 120);
    const Rect::Size fitted = panel.host(view, true);
    EXPECT_EQ(fitted.width, 304);
    EXPECT_EQ(fitted.height, 120);
    EXPECT_EQ(panel.frame().width(), 304);
    // The panel began 10 points wide, so 304 is the width left by the fitting call above.
    EXPECT_EQ(panel.host(new QWidget, false).width, 304); // without fitting: the current size
}

TEST(PanelButton, PressedButtonIsDrawnAtSeventyPercentAndADisabledOneAtFortyPercent)
{
    PanelButton button(
        "Stop", "stop.fill", PanelButtonStyle {QColor(Qt::red)}, PanelButton::Display::titleAndIcon);
    EXPECT_EQ(button.drawnOpacity(), 1.0);
    button.setDown(true);
    EXPECT_EQ(button.drawnOpacity(), 0.7);
    button.setDown(false);
    EXPECT_EQ(button.drawnOpacity(), 1.0);
    EXPECT_EQ(button.style().foreground(button.palette()), QColor(Qt::white));

    // The editor's Export during an export: the capsule fades, so it no longer looks active.
    button.resize(button.sizeHint());
    const auto centre = [&button] { return button.grab().toImage().pixelColor(button.rect().center()); };
    const QColor enabled = centre();
    button.setEnabled(false);
    EXPECT_EQ(button.drawnOpacity(), 0.4);
    EXPECT_NE(centre(), enabled);
    button.setEnabled(true);
    EXPECT_EQ(centre(), enabled);
}

} // namespace
