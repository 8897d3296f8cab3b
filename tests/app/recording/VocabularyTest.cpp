/*
 * Checks the small value types the recorder is built on, without a screen or a stream: the actions
 * and their texts, the errors, what is being recorded, and the time count over paused parts. Times
 * are passed in as instants, so those results are exact and nothing has to sleep. The done sound
 * is the exception: it is really played and timed.
 */
#include "app/recording/DoneSound.h"
#include "app/recording/RecAction.h"
#include "app/recording/RecError.h"
#include "app/recording/RecordedTime.h"
#include "app/recording/Selection.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(RecAction, CasesCarryTheirRawValueIdTitleSymbolAndKind)
{
    // The order of the rows matters: a row's index is also the hotkey id expected of that action,
    // so Stop Recording must have id 3.
    struct Row {
        const char* rawValue;
        const char* title;
        const char* symbol;
        std::optional<RecordKind> kind;
    };
    const Row rows[] = {
        {"screen", "Record Screen", "menubar.dock.rectangle", RecordKind::screen},
        {"area", "Record Area", "rectangle.dashed", RecordKind::area},
        {"window", "Record Window", "macwindow", RecordKind::window},
        {"stop", "Stop Recording", "stop.circle", std::nullopt},
    };
    // An assertion, since the loop indexes both tables and would run past the shorter one.
    ASSERT_EQ(RecAction::allCases.size(), std::size(rows));
    for (int id = 0; id < int(std::size(rows)); ++id) {
        const RecAction action = RecAction::allCases[id];
        SCOPED_TRACE(rows[id].rawValue);
        EXPECT_EQ(action.hotkeyId(), id);
        EXPECT_EQ(action.rawValue(), QString::fromLatin1(rows[id].rawValue));
        EXPECT_EQ(action.title(), QString::fromLatin1(rows[id].title));
        EXPECT_EQ(action.symbol(), QString::fromLatin1(rows[id].symbol));
        // Stop has no kind because it starts nothing.
        EXPECT_EQ(action.kind(), rows[id].kind);
        EXPECT_EQ(RecAction::fromRawValue(action.rawValue()), action);
    }
}

TEST(RecAction, FromRawValueAcceptsOnlyTheExactRawValues)
{
    // Covers wrong case, a trailing space, the empty string and a mere beginning of a word:
    // nothing is trimmed or folded.
    for (const char* text : {"Screen", "STOP", "", "screen ", "record"})
        EXPECT_EQ(RecAction::fromRawValue(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(RecError, DescribesItselfWithTheUserFacingText)
{
    EXPECT_STREQ(RecError(RecError::windowGone).what(), "The window closed.");
    EXPECT_STREQ(RecError(RecError::displayGone).what(), "The display is gone.");
    EXPECT_STREQ(RecError(RecError::nothingRecorded).what(), "Nothing was recorded.");
    EXPECT_EQ(RecError(RecError::displayGone).code(), RecError::displayGone);
}

TEST(Selection, EqualWhenSameCaseWithEqualPayload)
{
    const Rect rect(10, 20, 300, 200);
    EXPECT_EQ(Selection::area(rect), Selection::area(Rect(10, 20, 300, 200)));
    EXPECT_NE(Selection::area(rect), Selection::area(Rect(10, 20, 300, 201)));
    EXPECT_EQ(Selection::window(7), Selection::window(7));
    EXPECT_NE(Selection::window(7), Selection::window(8));
    // Both payloads are all zeros, so only the case itself can tell these two apart.
    EXPECT_NE(Selection::area(Rect(0, 0, 0, 0)), Selection::window(0));
    EXPECT_EQ(Selection::area(rect).areaRect(), rect);
    EXPECT_EQ(Selection::area(rect).windowId(), std::nullopt);
    EXPECT_EQ(Selection::window(7).windowId(), 7u);
}

TEST(RecordedTime, SumsEndedPartsAndCountsTheRunningOne)
{
    const RecordedTime::Instant t0 {};
    RecordedTime time;
    // Nothing has started, so no time counts however late it is asked.
    EXPECT_EQ(time.elapsed(t0 + 10s), 0);

    time.startPart(t0);
    EXPECT_DOUBLE_EQ(time.elapsed(t0 + 1500ms), 1.5);
    time.endPart(t0 + 2s);
    // Paused: the figure stands still at any instant.
    EXPECT_DOUBLE_EQ(time.elapsed(t0 + 3s), 2);
    EXPECT_DOUBLE_EQ(time.elapsed(t0 + 1h), 2);

    time.startPart(t0 + 5s);
    // A new part adds nothing at its own first instant, and the three seconds of pause before it
    // are left out.
    EXPECT_DOUBLE_EQ(time.elapsed(t0 + 5s), 2);
    EXPECT_DOUBLE_EQ(time.elapsed(t0 + 6s), 3);
    time.endPart(t0 + 8s);
    time.startPart(t0 + 20s);
    time.endPart(t0 + 24s);
    // The parts last 2, 3 and 4 seconds, which makes 9. The pauses between them and the time after
    // the last one do not count.
    EXPECT_DOUBLE_EQ(time.elapsed(t0 + 100s), 9);
}

TEST(DoneSound, PlaysAgainAndAgainWithoutWaitingForTheSound)
{
    // With or without a sound server and theme: playing never blocks or fails.
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        DoneSound::play();
    // A generous bound for all three calls together: it catches a call that hangs, not a slow one.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}
