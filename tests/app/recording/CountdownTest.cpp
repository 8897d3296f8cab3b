// The countdown: 3, 2, 1 for a second each, centred on the full frame; Esc and the stop command
// end it with false.
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/CancelToken.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/RecordingCountdown.h"
#include "support/PanelTestSupport.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

using namespace panels_test;

namespace {

// What one run did. The numbers are those announced by numberChanged, so the list can lack the one
// a run starts with.
struct Outcome {
    bool completed = false;
    qint64 elapsedMs = 0;
    std::vector<int> numbers;
};

// Runs a countdown on the primary screen, doing `during` after `afterMs`.
Outcome runCountdown(int afterMs, const std::function<void()>& during)
{
    RecordingCountdown& countdown = RecordingCountdown::shared();
    Outcome outcome;
    const auto connection = QObject::connect(&countdown, &RecordingCountdown::numberChanged,
        [&] { outcome.numbers.push_back(countdown.number()); });
    // Fires inside the wait below, which serves the event loop; an empty function sets no timer.
    if (during)
        QTimer::singleShot(afterMs, during);
    QElapsedTimer timer;
    timer.start();
    outcome.completed = QCoro::waitFor(countdown.run(QGuiApplication::primaryScreen()));
    outcome.elapsedMs = timer.elapsed();
    // The countdown is shared and outlives this call, while the lambda refers to the local
    // outcome; a connection left behind would write to a dead object.
    QObject::disconnect(connection);
    return outcome;
}

TEST(RecordingCountdown, RunsOutAfterThreeSecondsCentredOnTheFullFrame)
{
    RecordingCountdown& countdown = RecordingCountdown::shared();
    Rect frameDuringRun;
    bool visibleDuringRun = false;
    // After 500 ms the first number is still up, so the panel's frame and visibility are read in
    // mid-run.
    const Outcome outcome = runCountdown(500, [&] {
        frameDuringRun = countdown.panel()->frame();
        visibleDuringRun = countdown.panel()->isVisible();
    });
    EXPECT_TRUE(outcome.completed);
    EXPECT_GE(outcome.elapsedMs, 2900);
    EXPECT_LT(outcome.elapsedMs, 4500);
    // The run announces its changes to 2 and to 1; the 3 it begins with is not among them.
    EXPECT_EQ(outcome.numbers, (std::vector<int> {2, 1}));
    EXPECT_EQ(countdown.number(), 1);
    EXPECT_TRUE(visibleDuringRun);
    const Rect screen = Screens::frame(QGuiApplication::primaryScreen());
    // A 200 by 200 square starts 100 before the middle on both axes: on a 1440 by 900 screen at
    // the origin that is (620, 350).
    EXPECT_EQ(frameDuringRun, Rect(screen.midX() - 100, screen.midY() - 100, 200, 200));
    EXPECT_FALSE(countdown.panel()->isVisible());
    EXPECT_TRUE(countdown.panel()->clickThrough());
    EXPECT_EQ(capturable(countdown.panel()->windowNumber()), false);
    EXPECT_FALSE(HotkeyCenter::shared().escapeAction());
}

TEST(RecordingCountdown, EscapeWhileTwoIsShownEndsItAtOnce)
{
    RecordingCountdown& countdown = RecordingCountdown::shared();
    int shownAtEscape = 0;
    // 1500 ms lies in the middle of the second number's time, from 1000 to 2000 ms.
    const Outcome outcome = runCountdown(1500, [&] {
        shownAtEscape = countdown.number();
        pressEscape();
    });
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(shownAtEscape, 2);
    // A run that ignored Esc would need about 3000 ms, so this bound tells the two apart.
    EXPECT_LT(outcome.elapsedMs, 2500);
    EXPECT_FALSE(countdown.panel()->isVisible());
    EXPECT_FALSE(HotkeyCenter::shared().escapeAction());

    // The next countdown starts again at 3, and a cancelled task ends it the way Stop does.
    int firstShown = 0;
    const Outcome stopped = runCountdown(200, [&] {
        firstShown = countdown.number();
        countdown.task()->cancel();
    });
    EXPECT_EQ(firstShown, 3);
    EXPECT_FALSE(stopped.completed);
    EXPECT_LT(stopped.elapsedMs, 1000);
}

TEST(RecordingCountdown, AnOlderRunEndingLeavesTheNewerRunItsPanelAndEscape)
{
    RecordingCountdown& countdown = RecordingCountdown::shared();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The task starts running when it is created, so the countdown is already under way before
    // anything waits for it.
    QCoro::Task<bool> older = countdown.run(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return countdown.number() == 2; }, 3000)) << "partway";
    QCoro::Task<bool> newer = countdown.run(screen);
    // The older run is about a second ahead and ends first, with true. Its clean-up must not hide
    // the panel or give back Esc, since both now serve the newer run.
    EXPECT_TRUE(QCoro::waitFor(older));
    EXPECT_TRUE(countdown.panel()->isVisible());
    EXPECT_TRUE(HotkeyCenter::shared().escapeAction());
    // Esc reaches the newer run, whose own end then does the clean-up.
    pressEscape();
    EXPECT_FALSE(QCoro::waitFor(newer));
    EXPECT_FALSE(countdown.panel()->isVisible());
    EXPECT_FALSE(HotkeyCenter::shared().escapeAction());
}

} // namespace
