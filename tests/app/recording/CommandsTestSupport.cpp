/*
 * Drives the process-wide recorder for the tests that record: sends its movies to a fresh folder,
 * turns a start's coroutine into a result that can be polled, and waits for phases while the event
 * loop keeps running. The recorder outlives each test, so a recording still under way is stopped
 * and saved before the folder goes.
 */
#include "CommandsTestSupport.h"

#include "app/panels/Notice.h"
#include "support/PanelTestSupport.h"

#include <QDir>
#include <QTest>

namespace fs = std::filesystem;

void RecorderTest::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    qputenv("APP_STORE", QFile::encodeName(m_folder.path()));
    RecordingOptions options;
    options.countdown = false;
    options.systemAudio = false;
    recorder().setOptions(options);
}

void RecorderTest::TearDown()
{
    if (recorder().phase() != ScreenRecorder::Phase::idle) {
        recorder().stop();
        waitForPhase(ScreenRecorder::Phase::idle, 20000);
    }
}

std::vector<fs::path> RecorderTest::movies() const
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(m_folder.path().toStdString())) {
        if (entry.path().extension() == ".mp4")
            found.push_back(entry.path());
    }
    return found;
}

std::vector<fs::path> RecorderTest::parts()
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(QDir::tempPath().toStdString())) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (entry.path().filename().string().rfind("Quillcast-", 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

bool RecorderTest::waitForPhase(ScreenRecorder::Phase phase, int timeoutMs)
{
    return QTest::qWaitFor([phase] { return recorder().phase() == phase; }, timeoutMs);
}

namespace {

// Both parameters are taken by value: the coroutine's frame then owns the task and a share of the
// result after track() has returned.
QCoro::Task<> keep(QCoro::Task<bool> start, StartResult result)
{
    *result = co_await start;
}

} // namespace

StartResult track(QCoro::Task<bool> start)
{
    auto result = std::make_shared<std::optional<bool>>();
    keep(std::move(start), result);
    return result;
}

void PrintTo(ScreenRecorder::Phase phase, std::ostream* out)
{
    // Indexed by the phase's value, so the names must keep the order of the enum.
    static constexpr const char* kNames[] {
        "idle", "selecting", "countdown", "recording", "paused", "finishing"};
    *out << kNames[static_cast<int>(phase)];
}

std::string noticeText()
{
    return Notice::shared().text().toStdString();
}

bool RecorderTest::resultOf(const StartResult& start, int timeoutMs)
{
    EXPECT_TRUE(QTest::qWaitFor([&start] { return start->has_value(); }, timeoutMs));
    // After a timeout the optional is still empty and the start counts as failed.
    return start->value_or(false);
}

void RecorderTest::stopAndWaitForSave()
{
    recorder().stop();
    EXPECT_EQ(recorder().phase(), ScreenRecorder::Phase::finishing);
    EXPECT_TRUE(waitForPhase(ScreenRecorder::Phase::idle, 20000));
}
