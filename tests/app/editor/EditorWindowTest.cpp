/*
 * Opens, finds and closes editor windows for short movies written to a temporary folder. The
 * static functions of EditorWindow share one set of open windows, so the fixture closes what a
 * test left open and then checks that the set is empty. Opening is a coroutine: a test drives it
 * with awaitTask, then looks up the window and its model by path. What the user would be told is
 * read from the shared Notice, so a test that expects silence puts a marker text there first.
 */
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorModel.h"
#include "app/editor/Player.h"
#include "app/panels/Notice.h"
#include "AwaitTask.h"
#include "fixtures/MovieFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <QCloseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <utility>

namespace fs = std::filesystem;

namespace {

class EditorWindowTest : public ::testing::Test {
protected:
    EditorWindowTest()
    {
        // The maker is shared state as well. Setting it here, before each test, undoes a maker
        // that an earlier test installed.
        EditorWindow::setMaker([](std::shared_ptr<EditorModel>) { return std::make_unique<QWidget>(); });
        fixtures::MovieSpec spec;
        spec.seconds = 1;
        fixtures::writeMovie(m_movie, spec);
    }

    ~EditorWindowTest() override
    {
        // The body of the destructor runs before the members are destroyed, so the windows close
        // while the folder still exists.
        for (QWidget* window : EditorWindow::windows())
            window->close();
        EXPECT_TRUE(EditorWindow::windows().empty());
    }

    // Order matters: each path is built from the member above it, and the constructor's body then
    // writes to the last one.
    QTemporaryDir m_dir;
    fs::path m_folder = m_dir.path().toStdString();
    // The inner dot shows that a window title drops just the last extension: "Take.one", not
    // "Take".
    fs::path m_movie = m_folder / "Take.one.mp4";
};

} // namespace

TEST_F(EditorWindowTest, OpenShowsOneWindowPerFile)
{
    EXPECT_TRUE(EditorWindow::windows().empty());
    // The second request arrives while the first load runs.
    QCoro::Task<> first = EditorWindow::open(m_movie);
    QCoro::Task<> second = EditorWindow::open(m_movie);
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    ASSERT_EQ(EditorWindow::windows().size(), 1u);
    QWidget* window = EditorWindow::windows().front();
    EXPECT_EQ(window->windowTitle(), "Take.one");
    EXPECT_EQ(window->size(), QSize(EditorWindow::kWidth, EditorWindow::kHeight));
    EXPECT_EQ(window->minimumSize(), QSize(EditorWindow::kMinimumWidth, EditorWindow::kMinimumHeight));
    EXPECT_TRUE(window->isVisible());

    awaitTask(EditorWindow::open(m_movie));
    EXPECT_EQ(EditorWindow::windows().size(), 1u) << "an open file comes to the front";

    const std::shared_ptr<EditorModel> model = EditorWindow::model(m_movie);
    ASSERT_TRUE(model);
    EXPECT_EQ(EditorWindow::window(*model), window);
    // The extra "." leads to the same file, but the two paths compare unequal, and the lookup goes
    // by the path as given.
    EXPECT_FALSE(EditorWindow::model(m_folder / "." / "Take.one.mp4")) << "paths are not normalised";
}

TEST_F(EditorWindowTest, ClosingAWindowForgetsItAndClosesItsModel)
{
    awaitTask(EditorWindow::open(m_movie));
    // Holding the model here keeps it alive past its window, so its state can still be read after
    // the close.
    const std::shared_ptr<EditorModel> model = EditorWindow::model(m_movie);
    ASSERT_TRUE(model);
    QWidget* window = EditorWindow::window(*model);
    // Playback is started so that the rate of 0 at the end is the effect of closing.
    model->togglePlay();
    window->close();
    EXPECT_TRUE(EditorWindow::windows().empty());
    EXPECT_FALSE(EditorWindow::window(*model));
    EXPECT_FALSE(EditorWindow::model(m_movie));
    EXPECT_TRUE(model->closed());
    EXPECT_EQ(model->player().rate(), 0);
}

TEST_F(EditorWindowTest, AWindowThatRefusesToCloseStays)
{
    // Asks before it closes, and is told no the first time.
    class Asking : public QWidget {
    public:
        bool refuse = true;

    protected:
        // The exchange returns the old value and stores false: the first close event sees true and
        // is refused, the second sees false and is accepted.
        void closeEvent(QCloseEvent* event) override { event->setAccepted(!std::exchange(refuse, false)); }
    };
    EditorWindow::setMaker([](std::shared_ptr<EditorModel>) { return std::make_unique<Asking>(); });
    awaitTask(EditorWindow::open(m_movie));
    ASSERT_EQ(EditorWindow::windows().size(), 1u);
    QWidget* window = EditorWindow::windows().front();
    window->close();
    // Work that the refused close may have queued gets its chance to run before the window is
    // checked.
    QCoreApplication::processEvents();
    window->hide(); // hidden, not closed
    EXPECT_EQ(EditorWindow::windows().size(), 1u);
    EXPECT_FALSE(EditorWindow::model(m_movie)->closed());
    window->show();
    window->close();
    EXPECT_TRUE(EditorWindow::windows().empty());
}

TEST_F(EditorWindowTest, AMovieCutShortOpensAtTheLengthInTheFileAndSaysSo)
{
    const fs::path cut = m_folder / "cut.mp4";
    fixtures::MovieSpec spec;
    spec.seconds = 4;
    spec.busy = true;
    fixtures::writeMovie(cut, spec);
    // Half the bytes of a four-second movie are gone, so the length found on opening has to be
    // clearly below 4.
    fs::resize_file(cut, fs::file_size(cut) / 2);
    Notice::shared().show(QStringLiteral("marker"));

    awaitTask(EditorWindow::open(cut));

    const std::shared_ptr<EditorModel> model = EditorWindow::model(cut);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->cutShort());
    EXPECT_LT(model->edit().outputDuration(), 3.5);
    // The cast drops the fraction, so 1.9 seconds would read 00:01. One digit is enough because
    // the length is below 3.5.
    EXPECT_EQ(Notice::shared().text(),
        QStringLiteral("“cut.mp4” is cut short: only its first 00:0%1 are in the file.")
            .arg(int(model->edit().outputDuration())));
    // Brought to the front again, it says nothing more.
    Notice::shared().show(QStringLiteral("marker"));
    awaitTask(EditorWindow::open(cut));
    EXPECT_EQ(Notice::shared().text(), QStringLiteral("marker"));
    // A whole movie says nothing.
    awaitTask(EditorWindow::open(m_movie));
    EXPECT_FALSE(EditorWindow::model(m_movie)->cutShort());
    EXPECT_EQ(Notice::shared().text(), QStringLiteral("marker"));
}

TEST_F(EditorWindowTest, AFileThatCannotBeOpenedGivesANotice)
{
    struct Case {
        const char* name;
        std::string bytes; // none: no file at all
    };
    // Empty bytes mean the file is never created, so the first case has no file and the second has
    // one that holds no movie.
    for (const Case& c : {Case {"missing.mp4", ""}, Case {"garbage.mp4", "not a movie at all"}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_folder / c.name;
        if (!c.bytes.empty())
            std::ofstream(file) << c.bytes;
        awaitTask(EditorWindow::open(file));
        EXPECT_TRUE(EditorWindow::windows().empty());
        EXPECT_TRUE(Notice::shared().text().startsWith(QStringLiteral("Couldn’t open %1. ").arg(c.name)))
            << Notice::shared().text().toStdString();
        // The reason's wording is left open, but some text has to follow the fixed beginning.
        EXPECT_GT(Notice::shared().text().size(), QStringLiteral("Couldn’t open %1. ").arg(c.name).size());
    }
    // A load that failed leaves nothing pending: the file opens once it is there.
    fs::copy_file(m_movie, m_folder / "missing.mp4");
    // This is the very path that failed in the first case above.
    awaitTask(EditorWindow::open(m_folder / "missing.mp4"));
    EXPECT_EQ(EditorWindow::windows().size(), 1u);
}
