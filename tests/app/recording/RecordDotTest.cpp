/*
 * Walks one dot through showing, pausing and hiding its window, and checks that it pulses only
 * when shown and not paused.
 */
#include "app/recording/RecordDot.h"

#include <gtest/gtest.h>
#include <QWidget>

TEST(RecordDot, PulsesOnlyWhileRecordingAndOnScreen)
{
    QWidget window;
    auto* dot = new RecordDot(false, &window);
    EXPECT_FALSE(dot->isPulsing()) << "a dot in a window not shown yet";
    window.show();
    EXPECT_TRUE(dot->isPulsing());
    dot->setPaused(true);
    EXPECT_FALSE(dot->isPulsing()) << "paused";
    dot->setPaused(false);
    EXPECT_TRUE(dot->isPulsing());
    window.hide();
    EXPECT_FALSE(dot->isPulsing()) << "its window hidden";
    dot->setPaused(true);
    window.show();
    EXPECT_FALSE(dot->isPulsing()) << "shown again while paused";
    // The window is already visible, so lifting the pause is enough to start it.
    dot->setPaused(false);
    EXPECT_TRUE(dot->isPulsing());
}
