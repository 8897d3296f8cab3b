/*
 * Checks how the shared recorder takes its options from the settings store, announces and saves
 * changes to them, and shows a posed phase. Stored settings are written to the file before the
 * child process starts, because the first call of shared() in that child reads them. Inside the
 * child, a marker in the store shows whether a save took place, and a counter on the recorder's
 * signal shows whether a notice went out. The two are checked separately, since a notice can come
 * without a save.
 */
#include "app/recording/ScreenRecorder.h"
#include "app/settings/Store.h"
#include "support/IsolatedSettings.h"

#include <gtest/gtest.h>
#include <memory>
#include <QFile>
#include <QSettings>

using namespace std::chrono_literals;

namespace {

// The recorder is made once per process and loads the options at creation,
// so each case makes its own in a child process.
using ScreenRecorderTest = IsolatedSettingsTest;

// What the store holds under "options", as text, or "" when nothing is there.
QByteArray storedOptions()
{
    return Store::defaults().value(QStringLiteral("options")).toByteArray();
}

// Marks the store, so that a later save shows as a changed value.
void markStore()
{
    Store::defaults().setValue(QStringLiteral("options"), QByteArray("marker"));
}

// How often the recorder has announced new options since the call.
std::shared_ptr<int> countOptionNotices()
{
    // The connection has no context object and can outlive the caller's scope, so the lambda
    // shares ownership of the counter.
    auto notices = std::make_shared<int>(0);
    QObject::connect(&ScreenRecorder::shared(), &ScreenRecorder::optionsChanged, [notices] { ++*notices; });
    return notices;
}

} // namespace

TEST_F(ScreenRecorderTest, StartsWithTheStoredOptions)
{
    RecordingOptions stored;
    stored.fps = 60;
    stored.showsClicks = true;
    {
        // QSettings writes its pending values when it is destroyed, so the inner scope puts the
        // record on disk before the child process looks for it.
        QSettings settings(standardFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("options"), QByteArray::fromStdString(stored.encode()));
    }
    runInChildProcess([&] {
        ScreenRecorder& recorder = ScreenRecorder::shared();
        EXPECT_EQ(&recorder, &ScreenRecorder::shared());
        EXPECT_EQ(recorder.options(), stored);
        EXPECT_EQ(recorder.phase(), ScreenRecorder::Phase::idle);
        EXPECT_FALSE(recorder.last().has_value());
        EXPECT_EQ(recorder.codec(), Codec::h264);
        // An hour after the clock's zero point would give 3600 if the idle recorder measured from
        // a default start time.
        EXPECT_EQ(recorder.elapsed(ScreenRecorder::Instant {} + 1h), 0);
    });
}

TEST_F(ScreenRecorderTest, SaveFolderOfTheSettingsFileIsFoundFromHome)
{
    // An empty second text means that the path is absolute and stays as given. With a home of
    // /tmp/h, "~/Videos" becomes /tmp/h/Videos, "Casts" becomes /tmp/h/Casts and "/srv" stays
    // /srv.
    for (const auto& [given, folder] :
        {std::pair("~/Videos", "/Videos"), {"Casts", "/Casts"}, {"/srv", ""}}) {
        RecordingOptions stored;
        stored.folderPath = given;
        {
            QSettings settings(standardFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("options"), QByteArray::fromStdString(stored.encode()));
        }
        runInChildProcess([&, given = given, folder = folder] {
            // Set in the child and before the first use of the recorder, so the parent's
            // environment keeps its own home.
            qputenv("HOME", QFile::encodeName(m_home.path()));
            const std::string expected = *folder ? m_home.path().toStdString() + folder : std::string(given);
            EXPECT_EQ(ScreenRecorder::shared().saveFolder(), std::filesystem::path(expected)) << given;
        });
    }
}

TEST_F(ScreenRecorderTest, SettingOptionsNotifiesAndSavesOnlyWhenTheyDiffer)
{
    runInChildProcess([] {
        ScreenRecorder& recorder = ScreenRecorder::shared();
        const std::shared_ptr<int> notices = countOptionNotices();
        // The recorder has loaded its options by now, so the marker cannot reach it and only shows
        // whether something is written over it.
        markStore();

        // Nothing was stored, so the recorder already holds the defaults, and setting them again
        // must do nothing.
        recorder.setOptions(RecordingOptions());
        EXPECT_EQ(*notices, 0);
        EXPECT_EQ(storedOptions(), "marker");

        RecordingOptions changed;
        changed.countdown = false;
        recorder.setOptions(changed);
        EXPECT_EQ(*notices, 1);
        EXPECT_EQ(recorder.options(), changed);
        EXPECT_EQ(storedOptions(), QByteArray::fromStdString(changed.encode()));

        // The save above replaced the marker, so it is set again before the same options are
        // passed a second time.
        markStore();
        recorder.setOptions(changed);
        EXPECT_EQ(*notices, 1);
        EXPECT_EQ(storedOptions(), "marker");
    });
}

TEST_F(ScreenRecorderTest, ChangingAFieldInPlaceAlwaysNotifiesButSavesOnlyAChange)
{
    runInChildProcess([] {
        ScreenRecorder& recorder = ScreenRecorder::shared();
        const std::shared_ptr<int> notices = countOptionNotices();
        markStore();

        // 200 is the diameter the recorder already has: the edit is announced, but the store keeps
        // its marker.
        recorder.updateOptions([](RecordingOptions& options) { options.bubbleDiameter = 200; });
        EXPECT_EQ(*notices, 1);
        EXPECT_EQ(storedOptions(), "marker");

        recorder.updateOptions(
            [](RecordingOptions& options) { options.bubbleFrame = Rect(10, 20, 140, 140); });
        EXPECT_EQ(*notices, 2);
        EXPECT_EQ(Store::loadOptions().bubbleFrame, Rect(10, 20, 140, 140));

        recorder.updateOptions([](RecordingOptions& options) { options.bubbleDiameter = 140; });
        EXPECT_EQ(*notices, 3);
        const RecordingOptions saved = Store::loadOptions();
        EXPECT_EQ(saved, recorder.options());
        EXPECT_EQ(saved.bubbleDiameter, 140);
    });
}

TEST_F(ScreenRecorderTest, PreviewPosesAPhaseWithAFrozenElapsedTime)
{
    runInChildProcess([] {
        ScreenRecorder& recorder = ScreenRecorder::shared();
        int phaseNotices = 0;
        // Stays at -1 if the signal never comes. Reading 12 inside the handler shows that the
        // elapsed time is set before the phase is announced.
        double elapsedWhenNotified = -1;
        QObject::connect(&recorder, &ScreenRecorder::phaseChanged, [&] {
            ++phaseNotices;
            elapsedWhenNotified = recorder.elapsed(std::chrono::steady_clock::now());
        });

        recorder.preview(ScreenRecorder::Phase::recording, 12);
        EXPECT_EQ(recorder.phase(), ScreenRecorder::Phase::recording);
        EXPECT_EQ(phaseNotices, 1);
        EXPECT_EQ(elapsedWhenNotified, 12);
        // The clock's zero point and a moment one hour ahead both give 12, so the posed time does
        // not depend on the instant passed in.
        EXPECT_EQ(recorder.elapsed(ScreenRecorder::Instant {}), 12);
        EXPECT_EQ(recorder.elapsed(std::chrono::steady_clock::now() + 1h), 12);

        // The phase is the same as before, so no second phase notice goes out, yet the new elapsed
        // time counts.
        recorder.preview(ScreenRecorder::Phase::recording, 30);
        EXPECT_EQ(phaseNotices, 1);
        EXPECT_EQ(recorder.elapsed(ScreenRecorder::Instant {}), 30);
    });
}
