/*
 * Checks the base text made from a date, the search for a file name that is not taken, and the
 * choice of a movie's poster time. The search touches no disk here: whether a path exists is asked
 * through a callback, which the tests answer themselves while they count or record the calls. The
 * time zone is process-wide state, so the test that changes it does so through a guard object.
 */
#include "kit/RecordingName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using std::filesystem::path;

std::tm localTime(int year, int month, int day, int hour, int minute, int second)
{
    // std::tm counts years from 1900 and months from 0, so March 2026 is stored as tm_year 126 and
    // tm_mon 2. The braces zero the fields not set below.
    std::tm time {};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

TEST(RecordingName, BaseUsesTheFixedPatternOnA24HourClock)
{
    EXPECT_EQ(
        RecordingName::base(localTime(2026, 3, 4, 14, 5, 9)), "Quillcast Recording 2026-03-04 at 14.05.09");
    EXPECT_EQ(
        RecordingName::base(localTime(2026, 12, 31, 0, 0, 0)), "Quillcast Recording 2026-12-31 at 00.00.00");
    EXPECT_EQ(
        RecordingName::base(localTime(999, 1, 2, 23, 59, 59)), "Quillcast Recording 0999-01-02 at 23.59.59");
}

// Restores the process's time zone when the test ends.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        // m_old stays empty when TZ was unset, so the destructor can tell that from a TZ set to an
        // empty text. The text is copied before setenv may invalidate it.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(RecordingName, BaseOfADateUsesTheLocalTimeZone)
{
    // 2026-03-04 13:05:09 UTC.
    const auto date = std::chrono::system_clock::from_time_t(1772629509);
    {
        const TimeZone utc("UTC0");
        EXPECT_EQ(RecordingName::base(date), "Quillcast Recording 2026-03-04 at 13.05.09");
    }
    {
        // POSIX zone texts count west as positive, so CET-1 is one hour ahead of UTC. Summer time
        // starts on the last Sunday of March, so on 4 March 13:05:09 UTC is still 14:05:09 here.
        const TimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(RecordingName::base(date), "Quillcast Recording 2026-03-04 at 14.05.09");
    }
}

// An `exists` that answers from a fixed set of taken names and records every question.
struct FakeFolder {
    std::set<path> taken;
    std::vector<path> asked;

    bool operator()(const path& candidate)
    {
        asked.push_back(candidate);
        return taken.count(candidate) > 0;
    }
};

TEST(RecordingName, UniqueAsksForEachCandidateOnceInOrder)
{
    const path folder = "/home/me/Movies";
    FakeFolder files {{folder / "Take.mp4", folder / "Take 2.mp4"}, {}};
    // The lambda refers to files, so the questions land in files.asked even if the callback is
    // copied.
    const path result = RecordingName::unique(folder, "Take", "mp4", [&](const path& p) { return files(p); });
    EXPECT_EQ(result, folder / "Take 3.mp4");
    EXPECT_EQ(
        files.asked, (std::vector<path> {folder / "Take.mp4", folder / "Take 2.mp4", folder / "Take 3.mp4"}));
}

TEST(RecordingName, UniqueTakesThePlainNameWhenItIsFree)
{
    int calls = 0;
    const path result = RecordingName::unique(
        "/tmp/out", "Quillcast Recording 2026-03-04 at 14.05.09", "gif", [&](const path&) {
            ++calls;
            return false;
        });
    EXPECT_EQ(result, path("/tmp/out/Quillcast Recording 2026-03-04 at 14.05.09.gif"));
    EXPECT_EQ(calls, 1);
}

TEST(RecordingName, UniqueGivesUpInsteadOfSearchingForever)
{
    int calls = 0;
    const auto alwaysTaken = [&](const path&) {
        ++calls;
        return true;
    };
    EXPECT_THROW(RecordingName::unique("/tmp", "Take", "mp4", alwaysTaken), RecordingName::Error);
    // The plain name counts towards the limit, since the counter rises on the first question too.
    EXPECT_EQ(calls, RecordingName::kMaxCandidates);
}

TEST(RecordingName, PosterTimeIsTheMiddleOfAShortMovieElseHalfASecond)
{
    // The expected value is the smaller of half the duration and 0.5: 0.4 gives 0.2, 1 sits on the
    // boundary, and an empty movie gives 0.
    const std::pair<double, double> cases[] = {{0.4, 0.2}, {1, 0.5}, {3600, 0.5}, {0, 0}};
    for (const auto& [duration, expected] : cases)
        EXPECT_DOUBLE_EQ(RecordingName::posterTime(duration), expected) << duration;
}

} // namespace
