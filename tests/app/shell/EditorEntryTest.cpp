// The ways into the editor: the recording card's Edit, the menu's rows (through the editor
// service they call), a file already open coming to the front, and the taskbar presence that
// lasts while an editor window is open.
#include "ShellTestSupport.h"

#include "app/editor/Background.h"
#include "app/editor/EditorModel.h"
#include "app/editor/EditorView.h"
#include "app/editor/EditorWindow.h"
#include "app/panels/PanelButton.h"
#include "app/recording/CardView.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/ScreenRecorder.h"
#include "app/shell/App.h"
#include "app/shell/EditorEntry.h"
#include "app/shell/EditorService.h"
#include "app/shell/MenuView.h"
#include "app/shell/Updates.h"
#include "fixtures/MovieFixture.h"

#include <condition_variable>
#include <mutex>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <stop_token>

#include <qcoro/qcorotask.h>

namespace {

using Policy = App::ActivationPolicy;

// Shares one folder with two short movies among its cases. They all use the same application, so
// each has to leave with no editor window open and the taskbar presence given up.
class EditorEntryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Made once for the whole suite, because writing the movies is the slow part and the cases
        // only open them.
        s_folder = new QTemporaryDir;
        fixtures::MovieSpec spec;
        spec.seconds = 1;
        spec.tones = {440};
        fixtures::writeMovie(s_folder->filePath(QStringLiteral("First.mp4")).toStdString(), spec);
        fixtures::writeMovie(s_folder->filePath(QStringLiteral("Second.mp4")).toStdString(), spec);
        EditorEntry::install();
    }

    void TearDown() override
    {
        for (QWidget* window : EditorWindow::windows())
            window->close();
        // The presence is given up after the windows close, not within close(), and the next case
        // relies on starting without it.
        ASSERT_TRUE(QTest::qWaitFor([] { return App::activationPolicy() == Policy::accessory; }));
    }

    static QString path(const char* name) { return s_folder->filePath(QString::fromUtf8(name)); }

    // Goes from the file to its open model and from there to the window; null while the file is
    // not open.
    static QWidget* windowFor(const QString& file)
    {
        const std::shared_ptr<EditorModel> model = EditorWindow::model(file.toStdString());
        return model ? EditorWindow::window(*model) : nullptr;
    }

    // Opening a movie finishes some time after the request, so the window is looked up anew at
    // each poll. The long limit allows for slow loading.
    static bool waitForWindow(const QString& file)
    {
        return QTest::qWaitFor([&] { return windowFor(file) && windowFor(file)->isVisible(); }, 20000);
    }

    static QTemporaryDir* s_folder;
};

QTemporaryDir* EditorEntryTest::s_folder = nullptr;

// Looks in the card currently shown, so the card must have been shown first. Returns null when no
// button has exactly this title.
PanelButton* cardButton(const QString& title)
{
    for (PanelButton* button : RecordingCard::shared().panel()->findChild<CardView*>()->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

TEST_F(EditorEntryTest, CardsEditOpensTheMovieAndTheSameFileFrontsItsWindow)
{
    RecordingCard::shared().show(Recording {path("First.mp4").toStdString(), 1, std::nullopt, {}});
    PanelButton* edit = cardButton(QStringLiteral("Edit"));
    // Stops here instead of clicking through a null pointer when the card has no such button.
    ASSERT_NE(edit, nullptr);
    edit->click();
    ASSERT_TRUE(waitForWindow(path("First.mp4")));
    QWidget* first = windowFor(path("First.mp4"));
    EXPECT_NE(qobject_cast<EditorView*>(first), nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("First"));
    EXPECT_EQ(first->size(), QSize(EditorWindow::kWidth, EditorWindow::kHeight));
    EXPECT_EQ(App::activationPolicy(), Policy::regular);
    // It opens with no control focused: the window itself holds the keys.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }));

    // "Edit Last Recording…" goes through the same service.
    EditorService::shared().open(path("Second.mp4"));
    ASSERT_TRUE(waitForWindow(path("Second.mp4")));
    QWidget* second = windowFor(path("Second.mp4"));
    // The second window must be in front before the first file is opened again, or the later check
    // for the first would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == second; }));

    // The first file again: no new window, the first comes to the front.
    RecordingCard::shared().show(Recording {path("First.mp4").toStdString(), 1, std::nullopt, {}});
    cardButton(QStringLiteral("Edit"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == first; }));
    // Still two: a third window would mean that the file was opened twice.
    EXPECT_EQ(EditorWindow::windows().size(), 2u);

    // Closing one keeps the presence; closing the last gives it up.
    second->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return EditorWindow::windows().size() == 1; }));
    // Giving up the presence happens with a delay, so a wrong change would show only after a
    // moment.
    QTest::qWait(50);
    EXPECT_EQ(App::activationPolicy(), Policy::regular);
    first->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return App::activationPolicy() == Policy::accessory; }));
}

TEST_F(EditorEntryTest, OpenRecordingAsksForAMovieInTheTestFolder)
{
    qputenv("APP_STORE", QFile::encodeName(s_folder->path()));
    MenuView menu(ScreenRecorder::shared(), HotkeyCenter::shared(), Updates::shared());
    QString shownFolder;
    QPointer<QFileDialog> asked;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        if (dialog != asked) {
            asked = dialog;
            // An answer refused fails the test instead of leaving it waiting on the dialog.
            QTimer::singleShot(20000, dialog, &QDialog::reject);
        }
        // Answered as a user would, once the dialog is in front with its name field focused;
        // selectFile would not do: it leaves a focused name field alone, and the dialog then
        // refuses to accept.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || !name->hasFocus())
            return;
        answered = true;
        shownFolder = dialog->directory().absolutePath();
        name->setText(QStringLiteral("Second.mp4"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start(20);
    menu.choose(MenuModel::RowId::openRecording);
    qunsetenv("APP_STORE");
    EXPECT_TRUE(answered);
    EXPECT_EQ(shownFolder, QDir(s_folder->path()).absolutePath());
    ASSERT_TRUE(waitForWindow(path("Second.mp4")));
    EXPECT_EQ(App::activationPolicy(), Policy::regular);
}

TEST_F(EditorEntryTest, EditLastRecordingOpensTheRecordingJustMade)
{
    QTemporaryDir store;
    qputenv("APP_STORE", QFile::encodeName(store.path()));
    ScreenRecorder& recorder = ScreenRecorder::shared();
    RecordingOptions options;
    options.countdown = false;
    options.systemAudio = false;
    recorder.setOptions(options);
    ASSERT_TRUE(QCoro::waitFor(recorder.start(RecordKind::screen, std::nullopt)));
    ASSERT_EQ(recorder.phase(), ScreenRecorder::Phase::recording);
    QTest::qWait(700); // a movie long enough to edit
    recorder.stop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return recorder.phase() == ScreenRecorder::Phase::idle && recorder.last(); }, 30000));
    qunsetenv("APP_STORE");
    RecordingCard::shared().close();

    MenuView menu(recorder, HotkeyCenter::shared(), Updates::shared());
    ASSERT_TRUE(menu.rowButton(MenuModel::RowId::editLast)->isEnabled());
    menu.choose(MenuModel::RowId::editLast);
    const QString file = QString::fromStdString(recorder.last()->url.string());
    ASSERT_TRUE(waitForWindow(file));
    EXPECT_EQ(App::activationPolicy(), Policy::regular);
}

// Quitting (the menu's Quit and the end of the session both end the program this way) while an
// export runs stops the export before the event loop hands back: nothing is left beside the
// movie, no card is shown and no export is still at work.
TEST_F(EditorEntryTest, QuittingStopsARunningExport)
{
    QTemporaryDir folder;
    const std::filesystem::path source = folder.filePath(QStringLiteral("Take.mp4")).toStdString();
    fixtures::MovieSpec spec;
    spec.seconds = 2;
    fixtures::writeMovie(source, spec);
    // The real export, held at its start until it is stopped (or, should the stop never come,
    // for long enough to fail the test).
    auto engine = std::make_shared<EditorEngine>(*EditorEngine::standard());
    engine->exportMovie = [real = engine->exportMovie](const std::filesystem::path& movie,
                              const EditDecision& edit, Codec codec, const media::Destination& to,
                              const EditorEngine::Progress& progress, std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; });
        return real(movie, edit, codec, to, progress, stop);
    };
    const std::shared_ptr<EditorModel> model = QCoro::waitFor(EditorModel::load(source, engine));
    model->change([](EditDecision& e) { e.setSpeed(2); });
    RecordingCard::shared().close();
    QCoro::Task<std::optional<std::filesystem::path>> exporting = model->exportFile(true);
    App::terminate();
    QApplication::exec();
    EXPECT_EQ(editor::userInitiated().activeThreadCount(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(source.parent_path()),
                  std::filesystem::directory_iterator()),
        1);
    EXPECT_EQ(QCoro::waitFor(std::move(exporting)), std::nullopt);
    EXPECT_FALSE(RecordingCard::shared().recording());
    model->close();
}
