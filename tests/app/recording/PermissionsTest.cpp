/*
 * Checks the names of the permission kinds, the refresh that reads the session and starts a poll,
 * and the requests that answer from the session. The cases use one object per process, and two of
 * them expect it to have granted nothing yet although both go on to refresh it, so those two need
 * a process each.
 */
#include "app/recording/Permissions.h"

#include <gtest/gtest.h>
#include <memory>
#include <QSignalSpy>

using Kind = Permissions::Kind;

TEST(Permissions, KindsHaveExactlyTheirRawValuesInCaseOrder)
{
    const std::vector<std::pair<Kind, QString>> rows {
        {Kind::screen, "screen"}, {Kind::microphone, "microphone"}, {Kind::camera, "camera"}};
    // Stops the case on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(Permissions::allKinds.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Permissions::allKinds[i], rows[i].first);
        EXPECT_EQ(Permissions::rawValue(rows[i].first), rows[i].second);
        EXPECT_EQ(Permissions::fromRawValue(rows[i].second), rows[i].first);
        EXPECT_FALSE(Permissions::hint(rows[i].first).isEmpty());
    }
    // Names match by exact case, and an empty one is no kind.
    EXPECT_EQ(Permissions::fromRawValue(QStringLiteral("Screen")), std::nullopt);
    EXPECT_EQ(Permissions::fromRawValue(QString()), std::nullopt);
}

TEST(Permissions, TheFirstRefreshReadsTheSessionAndStartsTheFastPoll)
{
    Permissions& permissions = Permissions::shared();
    EXPECT_TRUE(permissions.granted().empty());
    EXPECT_EQ(permissions.timer(), nullptr);
    // Watches from before the first refresh, so the total of 1 further down covers both refreshes.
    QSignalSpy changes(&permissions, &Permissions::grantedChanged);

    permissions.refresh();
    // The test session: an X server, a sound server with a microphone, and no camera.
    EXPECT_EQ(permissions.granted(), (std::set<Kind> {Kind::screen, Kind::microphone}));
    EXPECT_EQ(changes.size(), 1);
    const Permissions::PollTimer* timer = permissions.timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->seconds(), 1.5);
    // The tolerance is a tenth of the interval: 0.15 s of 1.5 s.
    EXPECT_DOUBLE_EQ(timer->tolerance(), 0.15);
    EXPECT_EQ(timer->interval(), 1500);

    permissions.refresh();
    EXPECT_EQ(permissions.timer(), timer) << "the same interval keeps the timer";
    EXPECT_EQ(changes.size(), 1) << "nothing changed, nobody is told";

    QSignalSpy ticks(timer, &QTimer::timeout);
    // One interval and its tolerance take 1650 ms, so 2000 ms is enough for a tick.
    EXPECT_TRUE(ticks.wait(2000)) << "the poll runs";
}

TEST(Permissions, RequestsAnswerAtOnceFromTheSession)
{
    Permissions& permissions = Permissions::shared();
    EXPECT_TRUE(permissions.requestScreen());
    EXPECT_TRUE(permissions.granted().empty()) << "asking for the screen does not refresh";

    std::optional<bool> microphone;
    std::optional<bool> camera;
    // The coroutine runs as soon as it is called and nothing waits for it. The answers are checked
    // without serving events, so they are there only if request() finished without suspending.
    const auto ask = [](Kind kind, std::optional<bool>& answer) -> QCoro::Task<> {
        answer = co_await Permissions::shared().request(kind);
    };
    ask(Kind::microphone, microphone);
    ask(Kind::camera, camera);
    EXPECT_EQ(microphone, true);
    EXPECT_EQ(camera, false);
    EXPECT_TRUE(permissions.isGranted(Kind::microphone)) << "a request refreshes";
}
