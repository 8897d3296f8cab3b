// The picker driven by synthetic input: drags give integral areas in global points, small drags
// are discarded, a click picks the window under the pointer, Esc cancels.
#include "app/recording/SelectionOverlay.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/PickerView.h"
#include "support/PanelTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace panels_test;

namespace {

// Blocks until the pick ends and returns its result. The input has to come from a timer, because
// waitFor runs the event loop and does not return before the picker has finished.
std::optional<Selection> pickWhile(SelectionOverlay::Mode mode, const std::function<void()>& input)
{
    SelectionOverlay& overlay = SelectionOverlay::shared();
    QTimer::singleShot(100, input);
    // A pick ended this way gives nullopt, so a case that expects a selection fails on its own
    // check.
    QTimer::singleShot(10000, [&overlay] { overlay.finish(std::nullopt); }); // a hung test ends
    return QCoro::waitFor(overlay.pick(mode));
}

TEST(SelectionOverlay, DragReturnsTheAreaInGlobalPointsWhicheverWayItIsDragged)
{
    SelectionOverlay& overlay = SelectionOverlay::shared();
    // Remembered to show that neither opening the picker nor dragging in it takes the focus from
    // the window that had it.
    const quint32 activeBefore = activeWindow();
    const std::optional<Selection> forward = pickWhile(SelectionOverlay::Mode::area, [&] {
        EXPECT_EQ(overlay.panels().size(), static_cast<std::size_t>(Screens::all().size()));
        // The picker's own panel must be kept out of captures.
        EXPECT_EQ(capturable(overlay.panels().front()->windowNumber()), false);
        EXPECT_EQ(overlay.panels().front()->frame(), Screens::frame(Screens::all().front()));
        drag({300, 300}, {500, 400});
        EXPECT_EQ(activeWindow(), activeBefore);
    });
    ASSERT_TRUE(forward && forward->areaRect());
    // From (300, 300) to (500, 400) is 200 wide and 100 high.
    EXPECT_EQ(*forward->areaRect(), Rect(300, 300, 200, 100));
    EXPECT_TRUE(overlay.panels().empty());
    // The picker takes Escape only while it is open. An action left behind would still hold the
    // key after the pick.
    EXPECT_FALSE(HotkeyCenter::shared().escapeAction());

    // The same corners in the opposite order must give the same origin and a positive size.
    const std::optional<Selection> backward = pickWhile(SelectionOverlay::Mode::area, [] {
        drag({500, 400}, {300, 300});
    });
    ASSERT_TRUE(backward && backward->areaRect());
    EXPECT_EQ(*backward->areaRect(), Rect(300, 300, 200, 100));
}

TEST(SelectionOverlay, NarrowDragIsDiscardedAndThePickerStaysOpen)
{
    SelectionOverlay& overlay = SelectionOverlay::shared();
    bool openAfterNarrowDrag = false;
    const std::optional<Selection> picked = pickWhile(SelectionOverlay::Mode::area, [&] {
        // One side below 8 is enough to discard the drag, however long the other one is.
        drag({300, 300}, {307, 400}); // 7 × 100
        // Looked at while the pick still runs, since the next drag ends it and closes the panels.
        // The discarded rectangle must be gone as well.
        openAfterNarrowDrag = !overlay.panels().empty() && !overlay.dragRect();
        // The limit itself counts as an area, and this drag is the one that completes the pick.
        drag({300, 300}, {308, 308}); // exactly 8 × 8
    });
    EXPECT_TRUE(openAfterNarrowDrag);
    ASSERT_TRUE(picked && picked->areaRect());
    EXPECT_EQ(*picked->areaRect(), Rect(300, 300, 8, 8));
}

TEST(SelectionOverlay, EscapeCancelsAndALaterFinishResumesNothing)
{
    SelectionOverlay& overlay = SelectionOverlay::shared();
    const std::optional<Selection> picked = pickWhile(SelectionOverlay::Mode::area, [] { pressEscape(); });
    EXPECT_FALSE(picked);
    EXPECT_TRUE(overlay.panels().empty());
    EXPECT_FALSE(overlay.isWaiting());
    // The pick has already returned, so this selection must not resume it a second time.
    overlay.finish(Selection::area(Rect(0, 0, 10, 10))); // nobody waits: only closes
    EXPECT_FALSE(overlay.isWaiting());
}

TEST(SelectionOverlay, ClickPicksTheWindowUnderThePointer)
{
    ForeignWindow front(200, 200, 300, 200); // the window manager chooses where it goes
    const std::optional<Selection> picked = pickWhile(SelectionOverlay::Mode::window, [&] {
        SelectionOverlay& overlay = SelectionOverlay::shared();
        // The frame comes from the overlay's own list, since the position asked for above need not
        // be the one the window got.
        const auto listed = std::find_if(overlay.windows().begin(), overlay.windows().end(),
            [&](const SelectionOverlay::PickableWindow& w) { return w.id == front.id(); });
        // A failed ASSERT leaves only this lambda. The pick then runs into the ten second limit
        // and the check after it fails too.
        ASSERT_NE(listed, overlay.windows().end());
        // 20 points past the far corner on both axes is outside the frame, so nothing may be
        // hovered there.
        movePointer({listed->frame.maxX() + 20, listed->frame.maxY() + 20}); // beside it
        EXPECT_FALSE(overlay.hovered());
        movePointer({listed->frame.midX(), listed->frame.midY()});
        ASSERT_TRUE(overlay.hovered());
        EXPECT_EQ(overlay.hovered()->id, front.id());
        click({listed->frame.midX(), listed->frame.midY()});
    });
    ASSERT_TRUE(picked && picked->windowId());
    EXPECT_EQ(*picked->windowId(), front.id());
}

TEST(SelectionOverlay, HintAndPanelsFollowTheMode)
{
    SelectionOverlay& overlay = SelectionOverlay::shared();
    // open() shows the picker without a waiting caller, so the finish() calls below only close it.
    overlay.open(SelectionOverlay::Mode::window);
    ASSERT_FALSE(overlay.panels().empty());
    auto* view = overlay.panels().front()->findChild<PickerView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->hint(), "Click a window to record it.  Esc to cancel.");
    EXPECT_EQ(overlay.panels().front()->level(), OverlayPanel::kScreenSaver);
    overlay.finish(std::nullopt);
    overlay.open(SelectionOverlay::Mode::area);
    // The view is looked up again, because finish() dropped the panels of the first mode.
    EXPECT_EQ(overlay.panels().front()->findChild<PickerView*>()->hint(),
        "Drag to record an area.  Esc to cancel.");
    overlay.finish(std::nullopt);
    EXPECT_TRUE(overlay.panels().empty());
}

} // namespace

// The picker lies above every other window, a desktop's panel too, over the whole screen, so that
// an area or a window can be picked there.
TEST(SelectionOverlay, ThePickerCoversTheWholeScreenAboveADockShownAfterIt)
{
    SelectionOverlay& overlay = SelectionOverlay::shared();
    overlay.open(SelectionOverlay::Mode::area);
    ASSERT_FALSE(overlay.panels().empty());
    const OverlayPanel* panel = overlay.panels().front();
    EXPECT_EQ(panel->frame(), Screens::frame(Screens::all().front())) << "the panels and docks included";
    const QRect screen = Screens::all().front()->geometry();
    // Shown after the picker and along the same screen's top edge, so plain stacking by age would
    // put it on top.
    ForeignWindow dock(screen.right() - 200, 0, 200, 28, ForeignWindow::Kind::dock);
    // A window manager may put a window inside a frame of its own, so the top-level windows are
    // compared and not the windows themselves.
    const quint32 dockTop = topLevelOf(dock.id());
    const quint32 pickerTop = topLevelOf(panel->windowNumber());
    const auto pickerAboveDock = [&] {
        const std::vector<quint32> order = stackingOrder();
        const auto at = [&order](quint32 window) { return std::find(order.begin(), order.end(), window); };
        // The order runs from bottom to top, so the later position is the higher window. Both must
        // be found first, since a missing picker would give end(), which compares greater than the
        // dock's position.
        return at(dockTop) != order.end() && at(pickerTop) != order.end() && at(pickerTop) > at(dockTop);
    };
    // Stacking is settled by the window manager in its own time, so the order is polled for up to
    // five seconds.
    EXPECT_TRUE(QTest::qWaitFor(pickerAboveDock, 5000));
    overlay.finish(std::nullopt);
}
