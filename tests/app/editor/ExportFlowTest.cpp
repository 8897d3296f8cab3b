/*
 * Exports edits of a short movie through EditorModel and checks the files, progress, errors,
 * notices and card that result. The fixture writes a fresh source, load() opens it, and a test
 * edits the model and awaits the export. The folder listing then shows that nothing was
 * overwritten or left behind. Where timing matters, a test holds the running coroutine before
 * awaiting it, or wraps exportMovie in a copy of the standard engine. Notice and RecordingCard are
 * shared beyond one test, so where silence is expected the earlier state is set or saved first.
 */
#include "app/editor/EditorModel.h"
#include "app/editor/EditorWindow.h"
#include "app/panels/Notice.h"
#include "app/recording/RecordingCard.h"
#include "AwaitTask.h"
#include "fixtures/MovieFixture.h"
#include "platform/media/MovieInfo.h"

#include <condition_variable>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <set>
#include <stop_token>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class ExportFlowTest : public ::testing::Test {
protected:
    ExportFlowTest()
    {
        fixtures::MovieSpec spec;
        spec.seconds = 2;
        spec.tones = {440};
        fixtures::writeMovie(m_source, spec);
    }

    // Opens whatever lies at the source path at the moment of the call, so a test can swap the
    // file between two loads. A test that needs its own renderer passes an engine.
    std::shared_ptr<EditorModel> load(std::shared_ptr<const EditorEngine> engine = EditorEngine::standard())
    {
        return awaitTask(EditorModel::load(m_source, std::move(engine)));
    }

    // Lists hidden entries too, so a partial file left under a dotted name would show up. The set
    // gives a fixed order, which directory iteration does not promise.
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    QTemporaryDir m_dir;
    fs::path m_folder = m_dir.path().toStdString();
    fs::path m_source = m_folder / "Take.mp4";
};

// The length is read back from the written file, so it checks the result and not what the model
// believes.
double durationOf(const fs::path& movie)
{
    return media::probe(movie).duration;
}

} // namespace

TEST_F(ExportFlowTest, EachExportIsANewFileAndShowsTheCard)
{
    const std::shared_ptr<EditorModel> model = load();
    model->seek(1);
    model->split();
    model->deleteClip(); // keeps the first second
    QSignalSpy progress(model.get(), &EditorModel::exportProgressChanged);
    // True asks for the card; the later export passes false. That one has the same edit and still
    // gets a new name, as exportFile does not reuse a file.
    const std::optional<fs::path> first = awaitTask(model->exportFile(true));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, m_folder / "Take edited.mp4");
    EXPECT_NEAR(durationOf(*first), 1, 0.05);
    EXPECT_FALSE(model->exportProgress());
    EXPECT_GE(progress.count(), 2) << "0 at the start, none at the end";
    EXPECT_EQ(model->lastExport(), first);
    ASSERT_TRUE(model->exported());
    EXPECT_EQ(model->exported()->edit, model->edit());
    const std::optional<Recording>& card = RecordingCard::shared().recording();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->url, *first);
    // Compared exactly, unlike the probed length above, because the card carries the length of the
    // edit itself.
    EXPECT_EQ(card->duration, model->edit().outputDuration());
    EXPECT_TRUE(card->poster && !card->poster->isNull());

    const std::optional<fs::path> second = awaitTask(model->exportFile(false));
    EXPECT_EQ(second, m_folder / "Take edited 2.mp4");
    EXPECT_EQ(files(), (std::set<std::string> {"Take.mp4", "Take edited.mp4", "Take edited 2.mp4"}));
}

// A source changed on disk since it was opened is never exported as a mix of two movies.
TEST_F(ExportFlowTest, ASourceChangedSinceItWasOpenedIsNotExported)
{
    const fs::path other = m_folder / "other.mp4";
    // Three kinds of change: another file under the same name, other bytes at the same size, and
    // the same file made shorter. Each is tried with every format.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] {
        {"replaced",
            [&] {
                fixtures::MovieSpec spec;
                spec.size = {640, 360};
                spec.seconds = 0.2;
                fixtures::writeMovie(other, spec);
                // The rename puts a different file in place of the source, and "other.mp4" is gone
                // from the listing afterwards.
                fs::rename(other, m_source);
            }},
        {"overwritten in place",
            [&] {
                const auto size = fs::file_size(m_source);
                // Four bytes in the middle leave the size as it was. The temporary stream closes
                // at the end of this statement, so its write is done before the time is set below.
                std::fstream(m_source, std::ios::in | std::ios::out | std::ios::binary)
                    .seekp(size / 2)
                    .write("xxxx", 4);
                // Moving the time on by a second makes it differ even where file times are too
                // coarse to tell the write from the load.
                fs::last_write_time(m_source, fs::last_write_time(m_source) + 1s);
            }},
        {"cut short", [&] { fs::resize_file(m_source, fs::file_size(m_source) / 2); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        for (const EditorModel::ExportFormat format : EditorModel::kFormats) {
            fixtures::MovieSpec spec;
            spec.seconds = 2;
            spec.tones = {440};
            // Each round needs an unspoiled source. It is written under another name and renamed
            // over the one the last round changed, which leaves a single file in the folder.
            fixtures::writeMovie(m_folder / "fresh.mp4", spec);
            fs::rename(m_folder / "fresh.mp4", m_source);
            // The load has to come before the change, since the file is compared with what it was
            // when opened.
            const std::shared_ptr<EditorModel> model = load();
            model->setFormat(format);
            change.change();
            EXPECT_FALSE(awaitTask(model->exportFile(false)));
            ASSERT_TRUE(model->error());
            EXPECT_EQ(*model->error(),
                QStringLiteral(
                    "“Take.mp4” has changed since it was opened. Open it again to edit what it holds now."));
            EXPECT_EQ(files(), std::set<std::string> {"Take.mp4"});
            // Opened again, it exports what it holds now.
            EXPECT_TRUE(awaitTask(load()->exportFile(false)));
            // Removing the exports lets the next round expect "Take.mp4" alone. files() returns a
            // set of names taken beforehand, so deleting does not disturb the loop.
            for (const std::string& name : files()) {
                if (name != "Take.mp4")
                    fs::remove(m_folder / name);
            }
        }
    }
}

TEST_F(ExportFlowTest, OneExportAtATime)
{
    const std::shared_ptr<EditorModel> model = load();
    model->change([](EditDecision& e) { e.setSpeed(2); }); // encoded, so it takes a while
    // A QCoro task starts running when it is called and not when it is awaited, so the progress is
    // already 0 on the next line.
    QCoro::Task<std::optional<fs::path>> running = model->exportFile(false);
    ASSERT_EQ(model->exportProgress(), 0.0);
    const int id = model->exportID();
    EXPECT_EQ(awaitTask(model->exportFile(false)), std::nullopt) << "refused at once";
    // An unchanged ID shows that the refused call did not count as an export.
    EXPECT_EQ(model->exportID(), id);
    EXPECT_TRUE(awaitTask(std::move(running)));
}

// Two windows of one file (or a file reached by two paths) export at the same time.
TEST_F(ExportFlowTest, RacingExportsOfOneFileGiveTwoFiles)
{
    const std::shared_ptr<EditorModel> a = load();
    // Two models of one file do not share the one-at-a-time rule, so both exports run and compete
    // for the same file name.
    const std::shared_ptr<EditorModel> b = load();
    // Double speed turns 2 seconds into 1, so the lengths below tell whose content each file
    // holds.
    b->change([](EditDecision& e) { e.setSpeed(2); });
    QCoro::Task<std::optional<fs::path>> first = a->exportFile(false);
    QCoro::Task<std::optional<fs::path>> second = b->exportFile(false);
    const std::optional<fs::path> fileA = awaitTask(std::move(first));
    const std::optional<fs::path> fileB = awaitTask(std::move(second));
    ASSERT_TRUE(fileA && fileB);
    EXPECT_NE(*fileA, *fileB);
    // Which of the two gets the plain name depends on the race, so just the pair of names is
    // checked.
    EXPECT_EQ(files(), (std::set<std::string> {"Take.mp4", "Take edited.mp4", "Take edited 2.mp4"}));
    EXPECT_NEAR(durationOf(*fileA), 2, 0.05) << "neither overwrote the other";
    EXPECT_NEAR(durationOf(*fileB), 1, 0.05);
}

TEST_F(ExportFlowTest, AFailedExportLeavesNoFileAndSaysWhy)
{
    const std::shared_ptr<EditorModel> model = load();
    // A success first gives lastExport() a value that the later failure must not clear.
    const std::optional<fs::path> good = awaitTask(model->exportFile(false));
    ASSERT_TRUE(good);
    fs::rename(m_source, m_folder / "Elsewhere.mp4"); // the source is gone
    model->change([](EditDecision& e) { e.setSpeed(2); });
    // The spy is made after the good export, so the count of 1 belongs to the failed one alone.
    QSignalSpy errors(model.get(), &EditorModel::errorChanged);
    EXPECT_EQ(awaitTask(model->exportFile(true)), std::nullopt);
    ASSERT_TRUE(model->error());
    EXPECT_FALSE(model->error()->isEmpty());
    EXPECT_EQ(errors.count(), 1);
    EXPECT_FALSE(model->exportProgress());
    EXPECT_EQ(model->lastExport(), good) << "the last good export stays";
    // Neither a "Take edited 2.mp4" nor a partial file may appear here.
    EXPECT_EQ(files(), (std::set<std::string> {"Elsewhere.mp4", "Take edited.mp4"}));

    // The same file comes back under its old name, so the loaded model can export from it again.
    fs::rename(m_folder / "Elsewhere.mp4", m_source);
    QCoro::Task<std::optional<fs::path>> again = model->exportFile(false);
    // Both checks come before the await because the reset happens in the call itself, not when the
    // export ends.
    EXPECT_EQ(model->exportProgress(), 0.0);
    EXPECT_FALSE(model->error()) << "a new export starts without the old error";
    EXPECT_TRUE(awaitTask(std::move(again)));
}

TEST_F(ExportFlowTest, LateProgressIsDropped)
{
    // The renderer's last progress report arrives after it has returned.
    auto engine = std::make_shared<EditorEngine>(*EditorEngine::standard());
    engine->exportMovie
        = [real = engine->exportMovie](const fs::path& source, const EditDecision& edit, Codec codec,
              const media::Destination& to, const EditorEngine::Progress& progress, std::stop_token stop) {
              fs::path file = real(source, edit, codec, to, progress, stop);
              // The callback is captured by value because the reference may be dangling 30 ms
              // later. Detaching lets the export return before the report is sent.
              std::thread([progress] {
                  std::this_thread::sleep_for(30ms);
                  progress(0.5);
              }).detach();
              return file;
          };
    const std::shared_ptr<EditorModel> model = load(engine);
    ASSERT_TRUE(awaitTask(model->exportFile(false)));
    // Far longer than the 30 ms delay, and the event loop runs meanwhile, so a report queued for
    // this thread is delivered. If it were accepted, the progress would hold 0.5 again.
    QTest::qWait(150);
    EXPECT_FALSE(model->exportProgress());
}

TEST_F(ExportFlowTest, CurrentExportIsReusedOnlyWhileItMatches)
{
    const std::shared_ptr<EditorModel> model = load();
    for (const EditorModel::ExportFormat format : EditorModel::kFormats) {
        model->setFormat(format);
        const std::optional<fs::path> exported = awaitTask(model->exportFile(false));
        ASSERT_TRUE(exported);
        // Asking several times shows that reuse does not use up the remembered export.
        for (int share = 0; share < 3; ++share) {
            EXPECT_EQ(awaitTask(model->currentExport()), exported)
                << "same edit and format: no new file, share " << share;
            EXPECT_EQ(model->exported()->url, exported);
        }
    }
    // Six requests to currentExport() added no file. The GIF needs no number, since a name is
    // taken only together with its extension.
    EXPECT_EQ(files(), (std::set<std::string> {"Take.mp4", "Take edited.mp4", "Take edited.gif"}));
    // Frees the name, so that the GIF made further down can be "Take edited.gif" again.
    fs::remove(m_folder / "Take edited.gif");
    model->setFormat(EditorModel::ExportFormat::movie);

    model->change([](EditDecision& e) { e.setSpeed(4); });
    // The speed no longer matches the exported edit, so a new file is made. The first movie is
    // still on disk, hence the 2.
    const std::optional<fs::path> changed = awaitTask(model->currentExport());
    EXPECT_EQ(changed, m_folder / "Take edited 2.mp4");

    model->setFormat(EditorModel::ExportFormat::gif);
    // The edit is the same as in the last export; the format alone forces a new file.
    const std::optional<fs::path> gif = awaitTask(model->currentExport());
    EXPECT_EQ(gif, m_folder / "Take edited.gif");

    fs::remove(*gif);
    // Edit and format still match, so the missing file is the sole reason to export again.
    EXPECT_EQ(awaitTask(model->currentExport()), m_folder / "Take edited.gif")
        << "a deleted export is made again";
}

TEST_F(ExportFlowTest, TheExportKeepsTheEditItStartedWith)
{
    const std::shared_ptr<EditorModel> model = load();
    model->change([](EditDecision& e) { e.setSpeed(2); });
    // A copy, so the change made during the export does not reach it.
    const EditDecision atStart = model->edit();
    QCoro::Task<std::optional<fs::path>> running = model->exportFile(false);
    model->change([](EditDecision& e) { e.setSpeed(4); });
    const std::optional<fs::path> file = awaitTask(std::move(running));
    ASSERT_TRUE(file);
    EXPECT_EQ(model->exported()->edit, atStart);
    // 2 seconds at speed 2 give 1; had the later speed of 4 slipped in, the file would last 0.5.
    EXPECT_NEAR(durationOf(*file), 1, 0.05);
    // The model now holds speed 4 and the finished file speed 2, so the file may not pass as the
    // current export.
    EXPECT_NE(awaitTask(model->currentExport()), file);
}

TEST_F(ExportFlowTest, AGifCardShowsTheFirstThumbnail)
{
    const std::shared_ptr<EditorModel> model = load();
    // Thumbnails can arrive after the load has finished. Without this wait, front() below could be
    // called on an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->thumbnails().empty(); }));
    model->setFormat(EditorModel::ExportFormat::gif);
    const std::optional<fs::path> file = awaitTask(model->exportFile(true));
    ASSERT_EQ(file, m_folder / "Take edited.gif");
    const std::optional<Recording>& card = RecordingCard::shared().recording();
    ASSERT_TRUE(card && card->poster);
    EXPECT_EQ(*card->poster, model->thumbnails().front().image);
}

// The reason reaches the user whether or not a view of the window shows the model's error.
TEST_F(ExportFlowTest, AFailureIsANoticeUnlessTheWindowShowsIt)
{
    EditorWindow::setMaker([](std::shared_ptr<EditorModel>) { return std::make_unique<QWidget>(); });
    const std::shared_ptr<EditorModel> model = load();
    QWidget* window = EditorWindow::show(model);
    // With its source gone, each export in the loop fails.
    fs::remove(m_source);
    for (const bool inspectorShown : {false, true}) {
        SCOPED_TRACE(inspectorShown);
        // The window tells through this property whether it displays the error itself; if it does,
        // a notice would repeat it.
        window->setProperty(EditorWindow::kShowsExportError, inspectorShown);
        Notice::shared().show(QStringLiteral("before"));
        // Gives each round a new edit: speed 2 in the first, 3 in the second.
        model->change([](EditDecision& e) { e.setSpeed(e.speed() == 2 ? 3 : 2); });
        EXPECT_EQ(awaitTask(model->exportFile(true)), std::nullopt);
        ASSERT_TRUE(model->error());
        EXPECT_EQ(Notice::shared().text(),
            inspectorShown ? QStringLiteral("before")
                           : QStringLiteral("Couldn’t export the edit. ") + *model->error());
    }
    // The set of open windows outlives this test, and this fixture does not empty it.
    window->close();
}

// What quitting does with an export under way: it ends at once, unfinished; no file is left in
// the folder, hidden or not, and no card is shown.
TEST_F(ExportFlowTest, StoppingExportsEndsThemUnfinished)
{
    // The real export, held at its start until it is stopped (or, should the stop never come,
    // for long enough to fail the test).
    auto engine = std::make_shared<EditorEngine>(*EditorEngine::standard());
    engine->exportMovie
        = [real = engine->exportMovie](const fs::path& source, const EditDecision& edit, Codec codec,
              const media::Destination& to, const EditorEngine::Progress& progress, std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any stopped;
              std::unique_lock lock(mutex);
              // The predicate never holds, so the wait ends on a stop request or after 20 seconds.
              // The variant that takes a stop token exists on condition_variable_any alone.
              stopped.wait_for(lock, stop, 20s, [] { return false; });
              // The real export still runs, now with a stop already requested, so its own way of
              // ending early is what gets tested.
              return real(source, edit, codec, to, progress, stop);
          };
    const std::shared_ptr<EditorModel> model = load(engine);
    model->change([](EditDecision& e) { e.setSpeed(2); });
    // A copy and not a reference: the card is shared, and an earlier test may have left one
    // showing.
    const std::optional<Recording> cardBefore = RecordingCard::shared().recording();
    QCoro::Task<std::optional<fs::path>> exporting = model->exportFile(true);
    EditorModel::stopExports();
    // Checked before the task is awaited, so stopExports() cannot leave the ending to a later turn
    // of the event loop.
    EXPECT_EQ(files(), (std::set<std::string> {"Take.mp4"})) << "it has ended when stopExports returns";
    EXPECT_EQ(awaitTask(std::move(exporting)), std::nullopt);
    EXPECT_FALSE(model->exportProgress());
    EXPECT_EQ(files(), (std::set<std::string> {"Take.mp4"}));
    const std::optional<Recording>& card = RecordingCard::shared().recording();
    // An empty path takes the place of no card, so the check works whether or not one was showing
    // before.
    EXPECT_EQ(card ? card->url : fs::path(), cardBefore ? cardBefore->url : fs::path());
}
