/*
 * Drives EditorModel as the editor would and checks the edit, undo and redo stacks, selection,
 * playhead and preview generation after each action. The models are loaded from small real movies
 * through awaitTask, which waits for the asynchronous load. Two paths lead to an undo step: change
 * and the commands record at once, while a drag runs from beginGesture through liveEdit and is
 * recorded when it ends. The generation count shows whether the preview was rebuilt, so tests save
 * it before an action and compare it after. Work that finishes later, such as thumbnails, needs
 * the event loop to run.
 */
#include "app/editor/EditorModel.h"
#include "app/editor/Player.h"
#include "app/recording/RecError.h"
#include "AwaitTask.h"
#include "fixtures/MovieFixture.h"
#include "platform/media/MediaError.h"

#include <future>
#include <gtest/gtest.h>
#include <QEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <random>

namespace fs = std::filesystem;

namespace {

// A model over a real movie of `seconds`, as load makes it.
std::shared_ptr<EditorModel> loaded(const QTemporaryDir& dir, double seconds = 10)
{
    const fs::path movie = fs::path(dir.path().toStdString()) / "Source.mp4";
    fixtures::MovieSpec spec;
    spec.seconds = seconds;
    spec.fps = 10;
    spec.size = {64, 48};
    // Two tones give two audio tracks, so volumes 0 and 1 both belong to a real track.
    spec.tones = {440, 880};
    fixtures::writeMovie(movie, spec);
    return awaitTask(EditorModel::load(movie));
}

class EditorModelTest : public ::testing::Test {
protected:
    // Must stay declared before the model: members are initialised in order, and the model's
    // initialiser writes its movie into this folder.
    QTemporaryDir m_dir;
    std::shared_ptr<EditorModel> m_model = loaded(m_dir);
    EditorModel& model() { return *m_model; }
};

} // namespace

TEST_F(EditorModelTest, LoadReadsTheSourceAndStartsClean)
{
    EXPECT_EQ(model().videoSize(), (PixelSize {64, 48}));
    EXPECT_EQ(model().audioTracks(), 2);
    // The written file's duration need not be exactly 10 s, hence the tolerance.
    EXPECT_NEAR(model().edit().sourceDuration(), 10, 0.05);
    EXPECT_EQ(model().edit().clips().size(), 1u);
    EXPECT_EQ(model().format(), EditorModel::ExportFormat::movie);
    EXPECT_FALSE(model().cropping());
    EXPECT_EQ(model().time(), 0);
    EXPECT_FALSE(model().selection());
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().generation(), 1); // the first preview build
    // Thumbnails arrive after load has returned, and qWaitFor runs the event loop so they can be
    // delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model().thumbnails().empty(); }));
    EXPECT_LE(model().thumbnails().size(), 48u);
}

// The strip shows the quick key-frame pictures only while the exact ones are still being made,
// and never once those are there, whichever comes first.
TEST(EditorModelLoad, KeyFramePicturesShowOnlyUntilTheExactOnes)
{
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "Source.mp4";
    fixtures::writeMovie(movie, fixtures::MovieSpec {});
    using Pictures = EditRenderer::Pictures;
    for (const Pictures slower : {Pictures::exact, Pictures::keyFrames}) {
        SCOPED_TRACE(slower == Pictures::exact ? "exact slower" : "key frames slower");
        // Each list is one picture whose time says which kind it is. The slower kind waits for
        // `go`: exact pictures until the key frames are shown, key frames until the exact ones
        // are made.
        std::promise<void> go;
        // A shared future can be waited on more than once and is copied into the lambda. The
        // promise is captured by reference, so it has to outlive the engine's calls.
        std::shared_future<void> gone = go.get_future().share();
        // A copy of the standard engine with only the thumbnail maker replaced; the shared
        // standard one stays as it is.
        auto engine = std::make_shared<EditorEngine>(*EditorEngine::standard());
        engine->thumbnails = [&go, gone, slower](const fs::path&, int, Pictures pictures) {
            // With exact pictures slower, their call blocks here until the test has seen the key
            // frames. With key frames slower, the exact call sets the promise just before it
            // returns, which frees the key frames to arrive second. The time limit keeps a failed
            // run from hanging. A promise can be set only once, so the exact pictures may be asked
            // for only once per load.
            if (pictures == slower)
                gone.wait_for(std::chrono::seconds(20));
            else if (slower == Pictures::keyFrames)
                go.set_value();
            return std::vector<Thumbnail> {
                {pictures == Pictures::exact ? 2.0 : 1.0, QImage(4, 4, QImage::Format_RGB32)}};
        };
        const std::shared_ptr<EditorModel> model = awaitTask(EditorModel::load(movie, engine));
        // Runs the event loop until the first thumbnail has the wanted time, or gives up after 20
        // s.
        auto showing = [&](double kind) {
            return QTest::qWaitFor(
                [&] { return !model->thumbnails().empty() && model->thumbnails().front().time == kind; },
                20000);
        };
        if (slower == Pictures::exact) {
            EXPECT_TRUE(showing(1.0)) << "the key frames first";
            go.set_value();
        }
        EXPECT_TRUE(showing(2.0));
        // Lets a key-frame result that is already queued arrive before checking that it replaced
        // nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(model->thumbnails().front().time, 2.0) << "the exact pictures stay";
        model->close();
    }
}

TEST(EditorModelLoad, RefusesWhatIsNotAnEditableMovie)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fixtures::MovieSpec tiny;
    tiny.seconds = 0.05;
    tiny.fps = 20; // one frame
    fixtures::writeMovie(root / "tiny.mp4", tiny);
    // Written out as try and catch because the message is checked as well as the type.
    try {
        awaitTask(EditorModel::load(root / "tiny.mp4"));
        FAIL() << "a movie shorter than the shortest clip loaded";
    } catch (const RecError& error) {
        EXPECT_STREQ(error.what(), "Nothing was recorded.");
    }
    // A file that cannot be opened gives a media error, a different type from the one for a movie
    // that is too short.
    EXPECT_THROW(awaitTask(EditorModel::load(root / "missing.mp4")), media::MediaError);
}

TEST_F(EditorModelTest, ChangeRecordsOnlyRealChanges)
{
    // Change and undo leave speed 1 with one entry to redo, the state the no-op change below must
    // keep.
    model().change([](EditDecision& e) { e.setSpeed(2); });
    ASSERT_EQ(model().undoStack().size(), 1u);
    model().undo();
    ASSERT_EQ(model().redoStack().size(), 1u);
    // Taken after the undo, so the rebuilds of the setup do not count.
    const int generation = model().generation();
    QSignalSpy edits(&model(), &EditorModel::editChanged);

    model().change([](EditDecision& e) { e.setSpeed(1); }); // already 1
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().redoStack().size(), 1u) << "a no-op change keeps the redo stack";
    EXPECT_EQ(model().generation(), generation) << "and does not rebuild";
    EXPECT_EQ(edits.count(), 0);

    model().change([](EditDecision& e) { e.setSpeed(3); });
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_TRUE(model().redoStack().empty());
    EXPECT_EQ(model().generation(), generation + 1);
    model().redo();
    EXPECT_EQ(model().edit().speed(), 3) << "redo after a new change does nothing";
}

// With both stacks empty, undo and redo must neither emit editChanged nor rebuild the preview.
TEST_F(EditorModelTest, UndoAndRedoWithEmptyStacksChangeNothing)
{
    QSignalSpy edits(&model(), &EditorModel::editChanged);
    const int generation = model().generation();
    model().undo();
    model().redo();
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(model().generation(), generation);
}

TEST_F(EditorModelTest, SplitSelectsTheClipAtThePlayheadEvenWhenRefused)
{
    // 0.05 s would leave a first piece that is too short, so the split is refused, yet the clip
    // under the playhead still becomes the selection.
    model().seek(0.05);
    model().split(); // too near the start
    EXPECT_EQ(model().edit().clips().size(), 1u);
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().selection(), model().edit().clips()[0].id);

    model().seek(5);
    model().split();
    ASSERT_EQ(model().edit().clips().size(), 2u);
    EXPECT_EQ(model().selection(), model().edit().clips()[1].id) << "the boundary belongs to the later clip";
    model().undo();
    // The selection is a clip id. Undo takes away the clip with that id, so the selection is
    // cleared rather than left pointing at nothing.
    EXPECT_FALSE(model().selection()) << "undoing the split drops the selected right-hand piece";
}

TEST_F(EditorModelTest, DeleteTakesTheSelectionOrThePlayheadClip)
{
    // The last clip cannot be deleted, and the refused call records no undo step.
    model().deleteClip(); // the only clip
    EXPECT_EQ(model().edit().clips().size(), 1u);
    EXPECT_TRUE(model().undoStack().empty());

    model().seek(4);
    model().split();
    model().seek(7);
    model().split(); // clips 0–4, 4–7, 7–10
    // Chosen explicitly, because split selects the later piece. Deleting then takes this clip
    // although the playhead stands at 7.
    model().setSelection(model().edit().clips()[0].id);
    model().deleteClip();
    ASSERT_EQ(model().edit().clips().size(), 2u);
    EXPECT_EQ(model().edit().clips()[0].start, 4);
    EXPECT_FALSE(model().selection());

    // Clips 4–7 and 7–10 remain, so output 0–3 shows the first and output 4 is source 8. With no
    // selection, the clip under the playhead goes and 4–7 stays.
    model().seek(4); // output 4 lies in the source clip 7–10
    model().deleteClip();
    ASSERT_EQ(model().edit().clips().size(), 1u);
    EXPECT_EQ(model().edit().clips()[0].start, 4);
}

TEST_F(EditorModelTest, CropModeSwitch)
{
    struct Case {
        const char* name;
        std::optional<Rect> crop; // before crop mode goes on
        std::optional<Rect> afterOff; // after it goes off again
        std::size_t steps; // undo entries in all
    };
    // Entering without a crop records the full frame, and leaving records its removal, hence 2
    // steps. A real crop is recorded once by the change below, and the mode itself adds nothing.
    // On leaving, a crop counts as the whole frame only when both sides are over 0.999: width
    // 0.999 stays, 0.9995 by 0.9995 is removed as a second step.
    const Case cases[] = {
        {"uncropped gets the full frame, which goes again", std::nullopt, std::nullopt, 2},
        {"a real crop stays", Rect {0.1, 0.1, 0.5, 0.5}, Rect {0.1, 0.1, 0.5, 0.5}, 1},
        {"0.999 is not the whole frame", Rect {0, 0, 0.999, 1}, Rect {0, 0, 0.999, 1}, 1},
        {"just over 0.999 is", Rect {0, 0, 0.9995, 0.9995}, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::shared_ptr<EditorModel> m = loaded(dir, 1);
        if (c.crop)
            m->change([&](EditDecision& e) { e.setCrop(c.crop); });
        const int generation = m->generation();
        m->setCropping(true);
        EXPECT_TRUE(m->cropping());
        ASSERT_TRUE(m->edit().crop());
        // Crop mode rebuilds the preview even when a crop was already set and the edit did not
        // change.
        EXPECT_GT(m->generation(), generation);
        m->setCropping(false);
        EXPECT_EQ(m->edit().crop(), c.afterOff);
        EXPECT_EQ(m->undoStack().size(), c.steps);
    }
}

// Crop mode needs a crop to work on. Undo takes away the full frame that entering had set, so the
// mode ends with it, and ending it must not add a new step.
TEST_F(EditorModelTest, UndoingTheFullFrameStepEndsCropMode)
{
    model().setCropping(true);
    ASSERT_EQ(model().undoStack().size(), 1u);
    model().undo();
    EXPECT_FALSE(model().edit().crop());
    EXPECT_FALSE(model().cropping());
    EXPECT_TRUE(model().undoStack().empty()) << "switching off without a crop records nothing";
}

TEST_F(EditorModelTest, DragIsOneUndoStep)
{
    const EditDecision before = model().edit();
    const int generation = model().generation();
    // The number identifies this drag. Each liveEdit has to pass it, so moves of a drag that is
    // over can be told apart.
    const std::uint64_t drag = model().beginGesture();
    for (double v : {0.8, 0.5, 0.2}) {
        // Each move starts from the edit as it was when the drag began, not from the last move, so
        // moves replace one another instead of adding up.
        EditDecision next = *model().gestureStart();
        next.setVolume(0, v);
        EXPECT_TRUE(model().liveEdit(drag, next));
    }
    EXPECT_TRUE(model().undoStack().empty()) << "moves record nothing";
    EXPECT_EQ(model().generation(), generation) << "and do not rebuild";
    // Ending compares with the start, records one step for the three moves and rebuilds once.
    model().endGesture();
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_EQ(model().edit().volume(0), 0.2);
    EXPECT_EQ(model().generation(), generation + 1);
    model().undo();
    EXPECT_EQ(model().edit(), before);

    model().endGesture(); // no drag: nothing
    const std::uint64_t back = model().beginGesture();
    EditDecision moved = model().edit();
    moved.setVolume(1, 0.5);
    model().liveEdit(back, moved);
    // Writes the starting edit back as the last move. The end then finds no difference, although
    // the edit did change on the way.
    model().liveEdit(back, *model().gestureStart());
    model().endGesture();
    EXPECT_TRUE(model().undoStack().empty()) << "a drag that ends where it began records nothing";
}

// An undo, a split, losing the window, leaving crop mode or another drag beginning in the middle
// of a drag keeps the drag as one step and keeps the interruption too; the drag's later moves
// are refused.
TEST_F(EditorModelTest, InterruptedDragLosesNothing)
{
    // One way to interrupt a drag and what must be left afterwards. The undo count includes the
    // speed change made before the drag.
    struct Case {
        const char* name;
        std::function<void(EditorModel&)> interrupt;
        double volume; // of track 0 afterwards
        std::size_t clips;
        std::size_t undoSteps;
        // Has a default, so only the row that needs a crop beforehand fills it in.
        std::function<void(EditorModel&)> before = [](EditorModel&) {}; // before the drag begins
    };
    // Two steps exist once the drag has been closed: the speed and the drag. Undo takes the drag
    // back, leaving 1 step and volume 1. Split adds its own step and makes 3. Deactivation leaves
    // 2. The crop row set a crop first, so it has 3, and leaving the mode adds none because that
    // crop stays. An empty second drag adds nothing to 2.
    const Case cases[] = {
        {"undo",
            [](EditorModel& m) {
                m.undo(); // undoes the drag, which is one step of its own
            },
            1, 1, 1},
        {"split",
            [](EditorModel& m) {
                m.seek(2);
                m.split();
            },
            0.3, 2, 3},
        {"deactivation",
            [](EditorModel& m) {
                QObject window;
                // The filter object ends the drag when a window it watches is deactivated.
                // sendEvent delivers at once, so no event loop is needed.
                window.installEventFilter(m.endsGestures());
                QEvent deactivate(QEvent::WindowDeactivate);
                QCoreApplication::sendEvent(&window, &deactivate);
            },
            0.3, 1, 2},
        {"crop mode off with a crop that stays", [](EditorModel& m) { m.setCropping(false); }, 0.3, 1, 3,
            [](EditorModel& m) {
                m.change([](EditDecision& e) { e.setCrop(Rect {0.1, 0.1, 0.5, 0.5}); });
                m.setCropping(true);
            }},
        {"another drag",
            [](EditorModel& m) {
                m.beginGesture();
                m.endGesture(); // that one changed nothing
            },
            0.3, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::shared_ptr<EditorModel> m = loaded(dir);
        m->change([](EditDecision& e) { e.setSpeed(2); }); // something to undo before the drag
        c.before(*m);
        QSignalSpy ended(m.get(), &EditorModel::gestureEnded);
        const std::uint64_t drag = m->beginGesture();
        EditDecision moved = *m->gestureStart();
        moved.setVolume(0, 0.3);
        m->liveEdit(drag, moved);

        c.interrupt(*m);
        // The signal comes once for the interruption, also in the last row, where a second drag
        // begins and ends.
        EXPECT_EQ(ended.count(), 1);
        EXPECT_FALSE(m->gestureStart());
        // Volume 0.9 comes with the old drag's number, so it must not reach the edit; the check
        // below still expects 0.3 or 1.
        moved.setVolume(0, 0.9);
        EXPECT_FALSE(m->liveEdit(drag, moved)) << "the interrupted drag writes no more";
        // With no drag open this must do nothing, so the undo count below stays the same.
        m->endGesture(); // its release arrives late
        EXPECT_EQ(m->edit().volume(0), c.volume);
        EXPECT_EQ(m->edit().clips().size(), c.clips);
        EXPECT_EQ(m->edit().speed(), 2);
        EXPECT_EQ(m->undoStack().size(), c.undoSteps);
    }
}

// Random edits: undoing all of them gives back the loaded decision, redoing all of them the last.
TEST_F(EditorModelTest, UndoRedoProperty)
{
    // The fixed seed makes a failure repeatable with the same standard library. The distribution
    // used below may give other values elsewhere.
    std::mt19937 random(20261219);
    const EditDecision initial = model().edit();
    // Rounds build on each other: each ends with everything redone, so the undo stack keeps
    // growing, and undoing it all still has to lead back to the loaded edit.
    for (int round = 0; round < 20; ++round) {
        const int edits = 1 + int(random() % 12);
        for (int i = 0; i < edits; ++i) {
            // Drawn from the current output duration, which cuts and speed changes alter from step
            // to step.
            const double at
                = std::uniform_real_distribution<double>(0, model().edit().outputDuration())(random);
            switch (random() % 6) {
            case 0:
                model().seek(at);
                model().split();
                break;
            case 1:
                model().seek(at);
                model().deleteClip();
                break;
            case 2: {
                // May pick the speed already set, in which case no step is recorded. That is why
                // steps are read from the stack later and not counted here.
                const double speed = EditDecision::speeds[random() % EditDecision::speeds.size()];
                model().change([&](EditDecision& e) { e.setSpeed(speed); });
                break;
            }
            case 3:
                model().change([&](EditDecision& e) { e.setCrop(Rect {0.1, 0.2, 0.5, at / 20}); });
                break;
            case 4: {
                // The playhead is not used here; the clip is looked up by output time and trimmed
                // at its start only.
                const ClipId id = model().edit().clips()[model().edit().locate(at).index].id;
                model().change([&](EditDecision& e) { e.trim(id, at / 2, std::nullopt); });
                break;
            }
            default: {
                const std::uint64_t drag = model().beginGesture();
                EditDecision moved = *model().gestureStart();
                moved.setVolume(int(random() % 2), at / 10);
                model().liveEdit(drag, moved);
                // About half of the drags are left open on purpose, so the next action has to
                // close them first.
                if (random() % 2)
                    model().endGesture();
                break;
            }
            }
        }
        // Closes a drag the last edit may have left open. Otherwise its changes would be in the
        // edit but not yet on the undo stack counted below.
        model().endGesture();
        const EditDecision last = model().edit();
        const std::size_t steps = model().undoStack().size();
        while (!model().undoStack().empty())
            model().undo();
        // Asserted, since later rounds would mean nothing once undo has gone wrong.
        ASSERT_EQ(model().edit(), initial);
        ASSERT_EQ(model().redoStack().size(), steps);
        while (!model().redoStack().empty())
            model().redo();
        ASSERT_EQ(model().edit(), last);
        ASSERT_EQ(model().undoStack().size(), steps);
    }
}

TEST_F(EditorModelTest, Transport)
{
    const double end = model().edit().outputDuration();
    struct Case {
        double at;
        double seekTo;
        double expected;
    };
    for (const Case& c :
        {Case {3, -5, 0}, Case {3, std::nan(""), 0}, Case {3, 99, end}, Case {3, 2.5, 2.5}}) {
        // Starts at 3 so that a seek that was simply ignored would show: NaN and -5 must lead to
        // 0, and 99 to the end.
        model().seek(c.at);
        model().seek(c.seekTo);
        EXPECT_EQ(model().time(), c.expected) << c.seekTo;
    }

    model().seek(0);
    model().step(1);
    // A step is 1/30 s, although this movie was written with 10 frames per second.
    EXPECT_DOUBLE_EQ(model().time(), 1.0 / 30);
    // Two steps back from 1/30 s would be negative, so the time stops at 0, just as a step at the
    // end stays there.
    model().step(-2);
    EXPECT_EQ(model().time(), 0);
    model().seek(end);
    model().step(1);
    EXPECT_EQ(model().time(), end);
    EXPECT_FALSE(model().isPlaying());
}

TEST(EditorModelPlay, NearTheEndPlayRestartsFromTheStart)
{
    QTemporaryDir dir;
    const std::shared_ptr<EditorModel> m = loaded(dir, 1);
    const double end = m->edit().outputDuration();
    // 0.05 s before the end still counts as the end and play starts over from 0; 0.06 s before it,
    // play goes on from where it is.
    for (const auto& [before, restarts] : {std::pair {0.05, true}, std::pair {0.06, false}}) {
        m->seek(end - before);
        ASSERT_EQ(m->player().rate(), 0);
        m->togglePlay();
        EXPECT_TRUE(m->isPlaying());
        // Read directly after togglePlay, before playback can move the time on from 0.
        EXPECT_EQ(m->time() == 0, restarts) << before;
        // A step of zero frames stops playback without moving, so the next pass finds the player
        // at rate 0 as it expects.
        m->step(0); // pause
    }
}
