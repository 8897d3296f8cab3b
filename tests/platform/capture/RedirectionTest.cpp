/*
 * Checks that windows are redirected for as long as at least one hold lives, and that taking the
 * hold before a covering panel appears is what keeps the panel's pixels out of a capture. The
 * second test runs both orders through a frame source and reads single pixels of one grabbed
 * frame.
 */
#include "CaptureTestSupport.h"

#include "platform/capture/FrameSource.h"
#include "platform/capture/MonotonicClock.h"
#include "platform/capture/Redirection.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace capture;

TEST(RedirectionHold, RedirectsOnlyWhileHeld)
{
    const PaintedOnceWindow window(Qt::darkCyan, {100, 100, 300, 200});
    EXPECT_FALSE(redirected(window.id())) << "nothing is redirected before a hold";
    {
        const RedirectionHold hold;
        EXPECT_TRUE(redirected(window.id())) << "at once";
        {
            const RedirectionHold second;
        }
        EXPECT_TRUE(redirected(window.id())) << "while another hold lives";
    }
    // The redirection may end a little after the last hold is destroyed, so its end is waited for,
    // up to 3 s, while its start has to show at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !redirected(window.id()); }, 3000));
}

// A window that paints once keeps what lay over it when the redirection began: the hold must come
// before the panel, or a capture that leaves the panel out still shows its pixels.
TEST(RedirectionHold, AWindowUnderAPanelKeepsItsOwnPixelsWhenTheHoldCameFirst)
{
    struct Row {
        const char* name;
        bool holdFirst;
        QColor underPanel;
    };
    const Row rows[] {
        {"hold, then panel", true, Qt::darkCyan},
        {"panel, then hold", false, Qt::magenta},
    };
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The panel covers x 300–499 and y 250–369 of a window that spans 100–899 by 100–699, so its
    // centre tests the covered part and (150, 150) a part that was never covered.
    const QRect panelRect(300, 250, 200, 120);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PaintedOnceWindow window(Qt::darkCyan, {100, 100, 800, 600});
        std::optional<RedirectionHold> hold;
        if (row.holdFirst)
            hold.emplace();
        auto panel = showSolid(Qt::magenta, panelRect, WindowKind::overlay, false);
        if (!row.holdFirst)
            hold.emplace();
        auto source = makeFrameSource(primaryDisplayFilter(), plainConfig(screen));
        ASSERT_TRUE(source->excludesWindows());
        const int64_t now = monotonicNs();
        ASSERT_FALSE(source->update(now));
        const FramePtr frame = source->grab(now);
        ASSERT_TRUE(frame);
        EXPECT_EQ(pixelAt(*frame, panelRect.center()), row.underPanel);
        EXPECT_EQ(pixelAt(*frame, {150, 150}), QColor(Qt::darkCyan));
    }
}
