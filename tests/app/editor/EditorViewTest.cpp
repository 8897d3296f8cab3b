// The editor window on a real movie: its keys wherever the focus is, the toolbar's enabled
// states, the trim, crop and ruler gestures, the inspector writing the edit, and how the window
// looks at its default and smallest size, light and dark.
#include "EditorTestSupport.h"

#include "app/editor/ClipView.h"
#include "app/editor/CropBox.h"
#include "app/editor/EditorInspector.h"
#include "app/editor/EditorModel.h"
#include "app/editor/EditorTimeline.h"
#include "app/editor/EditorView.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/LiveDrag.h"
#include "app/editor/Player.h"
#include "app/editor/PlayerView.h"
#include "app/editor/Ruler.h"
#include "app/editor/TransportBar.h"
#include "app/shell/App.h"
#include "fixtures/MovieFixture.h"
#include "fixtures/ShownFrames.h"
#include "platform/media/MediaError.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <qcoro/qcorotask.h>

using namespace editor_test;
using Command = EditorView::Command;

namespace {

// Drives an EditorView with synthetic keys and mouse events and reads the outcome from its
// EditorModel: the edit, the undo and redo stacks, the selection and the playhead. The fixture
// loads the four-second sample movie, shows the view, and waits for an active window and a first
// player item before a test begins. Gestures write the edit while they move but become a single
// undo step when they end, so many checks count steps as well as values. The free-standing tests
// after the fixture build their own model, engine or widget, because they need a failing export,
// another font or a turned movie.
class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_model = load();
        m_view = std::make_unique<EditorView>(m_model);
        m_view->resize(EditorWindow::kWidth, EditorWindow::kHeight);
        m_view->show();
        m_view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        // Playing needs the first preview.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_model->player().currentItem() != nullptr; }, 20000));
        m_duration = m_model->edit().sourceDuration();
    }

    void TearDown() override
    {
        // The view goes first, while the model it was built on is still open.
        m_view.reset();
        m_model->close();
    }

    // Finds a control by its object name. An unknown name fails the test here and yields null, so
    // the message names the missing control.
    template <typename T> T* child(const QString& name) const
    {
        T* found = m_view->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The cast picks keyClick's overload for Qt::Key; there is another that takes a character.
    void key(QWidget* focus, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }

    ClipView* clipView(std::size_t index) const { return m_view->timeline()->clipViews().at(index); }

    // Gives the middle of the slider's handle in the slider's own coordinates. The style decides
    // where the handle is drawn, so the option is filled in by hand and the style is asked;
    // QSlider's own initStyleOption is protected. A press must land on the handle to start a drag,
    // not on the groove beside it.
    static QPointF knobOf(QSlider* slider)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->value();
        option.sliderValue = slider->value();
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    }

    std::shared_ptr<EditorModel> m_model;
    std::unique_ptr<EditorView> m_view;
    // In seconds, read from the loaded movie in SetUp, so that the expectations follow its real
    // length and not a nominal 4.
    double m_duration = 0;
};

} // namespace

TEST_F(EditorViewTest, KeysReachTheirActionsWhereverTheFocusIs)
{
    QSlider* slider = child<QSlider>(QStringLiteral("volume 0"));
    QComboBox* speed = child<QComboBox>(QStringLiteral("speed"));
    QCheckBox* crop = child<QCheckBox>(QStringLiteral("crop"));
    QWidget* button = m_view->toolbar()->widgetForAction(m_view->action(Command::split));
    // The element type is spelled out because pointers to different widget classes give the
    // compiler nothing common to deduce. The five passes share one model, so each has to hand it
    // on unedited.
    for (QWidget* focus : std::initializer_list<QWidget*> {m_view.get(), slider, speed, crop, button}) {
        SCOPED_TRACE(focus->metaObject()->className());
        focus->setFocus();
        // A widget has the focus only in an active window, which SetUp has waited for.
        ASSERT_TRUE(focus->hasFocus());
        m_model->seek(2);

        key(focus, Qt::Key_Left);
        // The movie runs at 30 frames a second, so Left goes from 2 to 1.9667 s. The two Rights
        // that follow end at 2.0333 s, one frame past the start.
        EXPECT_NEAR(m_model->time(), 2 - 1.0 / 30, 1e-9);
        key(focus, Qt::Key_Right);
        key(focus, Qt::Key_Right);
        EXPECT_NEAR(m_model->time(), 2 + 1.0 / 30, 1e-9);
        if (focus == m_view.get()) {
            // A held modifier makes them other keys.
            key(focus, Qt::Key_Right, Qt::ShiftModifier);
            EXPECT_NEAR(m_model->time(), 2 + 1.0 / 30, 1e-9);
        }

        // Space would press a focused button or toggle a focused check box if it got that far;
        // here it has to start and stop the player instead.
        key(focus, Qt::Key_Space);
        EXPECT_TRUE(m_model->isPlaying());
        key(focus, Qt::Key_Space);
        EXPECT_FALSE(m_model->isPlaying());

        key(focus, Qt::Key_B, Qt::ControlModifier);
        ASSERT_EQ(m_model->edit().clips().size(), 2u);
        // Works straight after the split without a click, because the split leaves a clip
        // selected.
        key(focus, Qt::Key_Backspace);
        EXPECT_EQ(m_model->edit().clips().size(), 1u);
        key(focus, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(m_model->edit().clips().size(), 2u);
        key(focus, Qt::Key_Delete);
        EXPECT_EQ(m_model->edit().clips().size(), 1u);
        // Two undos in a row: the first brings the deleted clip back (1 to 2 clips), the second
        // takes the split away (2 to 1). The redo below then repeats the split alone.
        key(focus, Qt::Key_Z, Qt::ControlModifier);
        key(focus, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(m_model->edit().clips().size(), 1u);
        key(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(m_model->edit().clips().size(), 2u);
        key(focus, Qt::Key_Z, Qt::ControlModifier);

        key(focus, Qt::Key_K, Qt::ControlModifier);
        EXPECT_TRUE(m_model->cropping());
        EXPECT_NE(m_view->cropBox(), nullptr);
        key(focus, Qt::Key_K, Qt::ControlModifier);
        EXPECT_FALSE(m_model->cropping());
        EXPECT_EQ(m_view->cropBox(), nullptr);

        // Nothing reached the controls themselves.
        EXPECT_EQ(slider->value(), EditorInspector::kVolumeSteps);
        EXPECT_EQ(m_model->edit().volume(0), 1);
        // Index 2 is the speed of an unedited movie; the entry after it, index 3, is 1.25.
        EXPECT_EQ(speed->currentIndex(), 2);
        EXPECT_FALSE(crop->isChecked());
        EXPECT_TRUE(focus->hasFocus())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
        // Takes back whatever the pass recorded, the steps from crop mode included, so that the
        // next widget starts from the same unedited movie.
        while (!m_model->undoStack().empty())
            m_model->undo();
    }
}

TEST_F(EditorViewTest, ToolbarEnabledStatesFollowTheModel)
{
    QAction* undo = m_view->action(Command::undo);
    QAction* redo = m_view->action(Command::redo);
    QAction* remove = m_view->action(Command::deleteClip);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    key(m_view.get(), Qt::Key_Delete); // one clip: nothing to delete
    EXPECT_TRUE(m_model->undoStack().empty());

    // Moves the playhead off the start, so that there is picture on both sides of the split.
    m_model->seek(1);
    m_view->action(Command::split)->trigger();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    undo->trigger();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    QStringList titles;
    for (QAction* action : m_view->toolbar()->actions()) {
        // Separators and items without text are skipped, so the list compared below holds the
        // named buttons in their toolbar order; a moved, missing or extra button fails it.
        if (!action->text().isEmpty() && !action->isSeparator())
            titles << action->text();
    }
    EXPECT_EQ(titles,
        QStringList(
            {"Sidebar", "Undo", "Redo", "Split at Playhead", "Delete Clip", "Crop", "Export", "Share"}));
    EXPECT_EQ(m_view->action(Command::exportEdit)->toolTip(), QStringLiteral("Export next to the recording"));
    EXPECT_EQ(m_view->action(Command::play)->text(), QStringLiteral("Play"));
    m_model->togglePlay();
    EXPECT_EQ(m_view->action(Command::play)->text(), QStringLiteral("Pause"));
    // Stops the player again, so that it isn't running when the view is taken down.
    m_model->togglePlay();
}

TEST_F(EditorViewTest, SidebarHidesTheInspectorAndGivesTheColumnTheWidth)
{
    EXPECT_TRUE(m_view->showInspector());
    EXPECT_EQ(m_view->inspector()->width(), EditorInspector::kWidth);
    const int withInspector = m_view->timeline()->width();
    m_view->action(Command::sidebar)->trigger();
    // Lets the layout run, since the widths are read right after the side bar goes or comes back.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_view->showInspector());
    EXPECT_EQ(m_view->timeline()->width(), m_view->width() - 2 * EditorView::kTimelineMargin);
    // In whole pixels, more than the width less one means at least the width: the timeline must
    // gain all of the inspector's room.
    EXPECT_GT(m_view->timeline()->width(), withInspector + EditorInspector::kWidth - 1);
    // Crop mode works with the side bar hidden.
    key(m_view.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(m_model->cropping());
    m_view->action(Command::sidebar)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->timeline()->width(), withInspector);
}

TEST_F(EditorViewTest, TrimDragIsOneUndoStepAndMovesTheEdgeByTheScale)
{
    ClipView* clip = clipView(0);
    QWidget* handle = clip->handle(ClipView::Edge::trailing);
    // The scale is in points per second, so a drag of 80 points moves the edge by 80 / scale
    // seconds.
    const double scale = m_view->timeline()->scale();
    ASSERT_GT(scale, 0);
    const QPointF start(6, handle->height() / 2.0);
    drag(handle, start, start - QPointF(80, 0), 8);
    const EditDecision& edit = m_model->edit();
    // The nearest edge between two frames.
    EXPECT_NEAR(edit.clips().front().end, m_duration - 80 / scale, 0.5 / 30 + 1e-9);
    // An edge between frames is a whole number of thirtieths, so the edge times 30 has to equal
    // its own rounding. The check above only keeps it within half a frame of the pointer.
    EXPECT_DOUBLE_EQ(edit.clips().front().end * 30, std::round(edit.clips().front().end * 30));
    // The drag made eight moves, each of them written to the edit, yet a single step is recorded.
    EXPECT_EQ(m_model->undoStack().size(), 1u);
    EXPECT_EQ(m_model->selection(), edit.clips().front().id);
    // The row follows: the clip's view is as wide as its new share of the output.
    EXPECT_EQ(clipView(0), clip);

    // Back where it started: no step.
    drag(handle, start, start + QPointF(30, 0));
    drag(handle, start, start - QPointF(30, 0));
    // The way out and the way back are two separate drags, each a step of its own: 1 for the trim
    // plus 2 makes 3. Three undos therefore lead back to the full length.
    EXPECT_EQ(m_model->undoStack().size(), 3u);
    m_model->undo();
    m_model->undo();
    m_model->undo();
    EXPECT_EQ(m_model->edit().clips().front().end, m_duration);

    // The leading edge stops 0.1 s before the end.
    drag(clip->handle(ClipView::Edge::leading), start, start + QPointF(5000, 0));
    // The drag asks for far more than the clip has, so the start is held at the minimum length
    // before the end: 4 − 0.1 = 3.9 s for a clip of exactly 4 s.
    EXPECT_NEAR(m_model->edit().clips().front().start, m_duration - EditDecision::minClip, 1e-9);
    EXPECT_EQ(m_model->undoStack().size(), 1u);
}

// A point of the timeline is a fraction of a frame: a trimmed edge still lands between two frames,
// so the edit is as long as it looks and its cut has no short frame at the join.
TEST_F(EditorViewTest, ATrimKeepsWholeFramesInTheLengthAndTheCut)
{
    // Kept 0–1.5 s and 2.5–3.5 s, then the first clip's start dragged to just past 0.5 s.
    m_model->change([](EditDecision& e) {
        // The three splits make four clips: 0–1.5, 1.5–2.5, 2.5–3.5 and 3.5 to the end.
        for (const double at : {1.5, 2.5, 3.5})
            e.split(at);
        // The later clip goes first. Deleting index 1 first would move the last clip down to index
        // 2, and index 3 would no longer exist.
        e.deleteClip(e.clips()[3].id);
        e.deleteClip(e.clips()[1].id);
    });
    QCoreApplication::processEvents();
    const double scale = m_view->timeline()->scale();
    // The first whole point past 0.5 s, and one more, so the raw time is never exactly on the
    // frame. At a scale of 144 that is 73 points, or 0.5069 s, which has to be rounded back to
    // 0.5.
    const double dx = std::ceil(0.5 * scale) + 1;
    // Guards the premise: with fewer points to the second, the drag could land nearer to the next
    // frame, and the exact 0.5 expected below would be wrong.
    ASSERT_LT(dx / scale - 0.5, 0.5 / 30) << "within half a frame of 0.5 s";
    QWidget* handle = clipView(0)->handle(ClipView::Edge::leading);
    const QPointF start(6, handle->height() / 2.0);
    drag(handle, start, start + QPointF(dx, 0));

    EXPECT_EQ(m_model->edit().clips().front().start, 0.5);
    // 0.5–1.5 and 2.5–3.5 are one second each. An edge left at the raw pointer time would make
    // this a little less than 2.
    EXPECT_EQ(m_model->edit().outputDuration(), 2);
    EXPECT_EQ(child<QLabel>(QStringLiteral("length"))->text(), QStringLiteral("00:02"));
    EXPECT_TRUE(m_view->transportBar()->readoutLabel()->text().endsWith(QStringLiteral("/ 00:02")));

    // Runs the event loop until the export's coroutine has finished, then hands over its result.
    const std::optional<std::filesystem::path> cut = QCoro::waitFor(m_model->exportFile(false));
    ASSERT_TRUE(cut);
    const std::vector<fixtures::ShownFrame> frames = fixtures::shownFrames(*cut);
    // Two seconds at 30 frames a second; a short or doubled frame at the join would change the
    // count.
    ASSERT_EQ(frames.size(), 60u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // The numbers are those of the recording. The first clip starts at 0.5 s, frame 15, and
        // gives 15 to 44; the second starts at 2.5 s, frame 75, so output frame 30 must be 75 and
        // the last, 59, must be 104.
        EXPECT_EQ(frames[i].number, static_cast<int>(i < 30 ? 15 + i : 75 + i - 30)) << i;
        EXPECT_NEAR(frames[i].time, static_cast<double>(i) / 30, 1e-3) << "frame " << i << " starts on time";
    }
}

TEST_F(EditorViewTest, ClickOnAClipSelectsItAndSeeks)
{
    m_model->seek(2);
    m_model->split();
    // The split leaves a clip selected, so the selection is cleared; otherwise the click might
    // seem to select what already was.
    m_model->setSelection(std::nullopt);
    QCoreApplication::processEvents();
    ClipView* second = clipView(1);
    // One point past the middle of the clip. If the clip is 200 points wide, x is 101 and the time
    // expected below is 2 + 101/200 × 2 = 3.01 s.
    const double x = 1 + second->outputWidth() / 2;
    press(second, {x, 40});
    release(second, {x, 40});
    EXPECT_EQ(m_model->selection(), m_model->edit().clips()[1].id);
    EXPECT_NEAR(m_model->time(), 2 + (x / second->outputWidth()) * (m_duration - 2), 1e-9);
    EXPECT_TRUE(second->selected());
    EXPECT_EQ(second->toolTip(), QStringLiteral("00:02 to 00:04 of the recording"));
    // The hint stands in the inspector while nothing is selected, so it has to go once a clip is.
    EXPECT_FALSE(child<QLabel>(QStringLiteral("hint"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("from"))->text(), QStringLiteral("00:02"));
}

TEST_F(EditorViewTest, RulerSeeksOnPressAndEveryMove)
{
    Ruler* ruler = m_view->timeline()->ruler();
    const double scale = ruler->scale();
    press(ruler, {100, 10});
    EXPECT_NEAR(m_model->time(), 100 / scale, 1e-9);
    moveTo(ruler, {200, 10});
    EXPECT_NEAR(m_model->time(), 200 / scale, 1e-9);
    moveTo(ruler, {ruler->width() + 300.0, 10});
    // The pointer is 300 points past the ruler's right edge, and the time stops at the movie's end
    // instead of running on.
    EXPECT_EQ(m_model->time(), m_duration);
    release(ruler, {ruler->width() + 300.0, 10});
    QCoreApplication::processEvents();
    // At the very end the playhead stands 2 points inside the right edge, where it can still be
    // seen.
    EXPECT_EQ(m_view->timeline()->playhead()->x(), m_view->timeline()->width() - 2);
    // Seeking isn't an edit, so it must leave nothing to undo.
    EXPECT_TRUE(m_model->undoStack().empty());
}

TEST_F(EditorViewTest, CropDragCommitsOneStepAndStaysInside)
{
    key(m_view.get(), Qt::Key_K, Qt::ControlModifier);
    CropBox* box = m_view->cropBox();
    ASSERT_NE(box, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_model->undoStack().size(), 1u); // the full-frame crop
    // The picture's place inside the box, in points. The crop itself is kept in fractions of the
    // picture, so the drags below are given as parts of this rectangle.
    const QRectF v = box->videoRect();
    ASSERT_FALSE(v.isEmpty());
    EXPECT_NEAR(v.width() / v.height(), 320.0 / 240.0, 0.01);

    // A press without movement on a handle of the full frame records nothing.
    const QPointF corner = box->handleCentre(CropBox::Corner::bottomRight);
    press(box, corner);
    release(box, corner);
    EXPECT_EQ(m_model->undoStack().size(), 1u);

    // The corner goes left by half the width and up by a quarter of the height, which leaves a
    // crop of 0.5 × 0.75 from the top left.
    drag(box, corner, corner - QPointF(v.width() / 2, v.height() / 4), 6);
    ASSERT_TRUE(m_model->edit().crop());
    Rect crop = *m_model->edit().crop();
    EXPECT_NEAR(crop.width(), 0.5, 1e-9);
    EXPECT_NEAR(crop.height(), 0.75, 1e-9);
    EXPECT_EQ(m_model->undoStack().size(), 2u);

    // Moving it far past the bottom right stops it at the picture's edges, its size kept.
    const QPointF inside = box->cropRect().center();
    drag(box, inside, inside + QPointF(5000, 5000), 5);
    crop = *m_model->edit().crop();
    // The crop was 0.5 wide, so with its right edge held at 1 its left edge is at 0.5. The undo
    // below brings it back to 0.
    EXPECT_NEAR(crop.maxX(), 1, 1e-9);
    EXPECT_NEAR(crop.maxY(), 1, 1e-9);
    EXPECT_NEAR(crop.width(), 0.5, 1e-9);
    EXPECT_EQ(m_model->undoStack().size(), 3u);
    m_model->undo();
    EXPECT_NEAR(m_model->edit().crop()->minX(), 0, 1e-9);

    // A handle dragged far outside stops at the border; the minimum holds the other way.
    drag(box, box->handleCentre(CropBox::Corner::topLeft), {-400, -400});
    crop = *m_model->edit().crop();
    EXPECT_EQ(crop.minX(), 0);
    EXPECT_EQ(crop.minY(), 0);
    // The top left handle is pulled past the opposite corner. The crop must not turn inside out:
    // it shrinks to the minimum while its right edge stays at 0.5.
    drag(box, box->handleCentre(CropBox::Corner::topLeft),
        box->handleCentre(CropBox::Corner::bottomRight) + QPointF(50, 50));
    crop = *m_model->edit().crop();
    EXPECT_NEAR(crop.width(), CropBox::kMinimum, 1e-9);
    EXPECT_NEAR(crop.maxX(), 0.5, 1e-9);
    // Presses beside the crop do nothing.
    press(box, {2, 2});
    release(box, {2, 2});
    // The crop now lies well away from the box's corner, so a press there hits neither the crop
    // nor a handle.
    EXPECT_EQ(m_model->edit().crop(), crop);
}

TEST_F(EditorViewTest, InspectorControlsWriteTheDecision)
{
    QComboBox* speed = child<QComboBox>(QStringLiteral("speed"));
    // QComboBox emits `activated` for a user's choice and not when code sets the index, so
    // emitting it stands in for picking an entry.
    emit speed->activated(3);
    EXPECT_EQ(m_model->edit().speed(), 1.25);
    EXPECT_EQ(m_model->undoStack().size(), 1u);
    emit speed->activated(3);
    // Choosing the speed that is already set changes nothing and so records nothing.
    EXPECT_EQ(m_model->undoStack().size(), 1u);
    // 4 s at 1.25 times the speed is 3.2 s, shown in whole seconds.
    EXPECT_EQ(child<QLabel>(QStringLiteral("length"))->text(), QStringLiteral("00:03"));
    m_model->undo();

    // "16:9" on a 4:3 movie with crop mode off: the full frame, then the centred crop.
    QToolButton* wide = child<QToolButton>(QStringLiteral("aspect 16:9"));
    wide->click();
    EXPECT_TRUE(m_model->cropping());
    ASSERT_TRUE(m_model->edit().crop());
    // The full width of 320 at 16:9 needs a height of 180, which is 180 / 240 = 0.75 of the
    // picture. Centred, that leaves (1 − 0.75) / 2 = 0.125 above it.
    EXPECT_NEAR(m_model->edit().crop()->minY(), 0.125, 1e-9);
    EXPECT_NEAR(m_model->edit().crop()->height(), 0.75, 1e-9);
    // One click records two steps: the full frame from entering crop mode, then the 16:9 crop.
    // Removing the crop below adds the third.
    EXPECT_EQ(m_model->undoStack().size(), 2u);
    EXPECT_EQ(child<QLabel>(QStringLiteral("size"))->text(), QStringLiteral("320 × 180"));
    EXPECT_TRUE(child<QCheckBox>(QStringLiteral("crop"))->isChecked());
    QAbstractButton* remove = child<QAbstractButton>(QStringLiteral("removeCrop"));
    ASSERT_TRUE(remove->isVisible());
    remove->click();
    EXPECT_FALSE(m_model->cropping());
    EXPECT_FALSE(m_model->edit().crop());
    EXPECT_EQ(m_model->undoStack().size(), 3u);
    EXPECT_FALSE(remove->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("size"))->text(), QStringLiteral("320 × 240"));

    QToolButton* mute = child<QToolButton>(QStringLiteral("mute 1"));
    mute->click();
    EXPECT_EQ(m_model->edit().volume(1), 0);
    EXPECT_EQ(mute->text(), QStringLiteral("Unmute"));
    mute->click();
    EXPECT_EQ(m_model->edit().volume(1), 1);
    EXPECT_EQ(mute->text(), QStringLiteral("Mute"));
    // Clears the steps made so far, so that the slider's single step can be counted from an empty
    // stack.
    while (!m_model->undoStack().empty())
        m_model->undo();

    // The slider writes live and records the drag once.
    QSlider* slider = child<QSlider>(QStringLiteral("volume 0"));
    QLabel* note = child<QLabel>(QStringLiteral("note"));
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Copies the video")));
    const QPointF knob = knobOf(slider);
    press(slider, knob);
    // Proves that the press hit the handle; without it the moves below would not be a drag.
    ASSERT_TRUE(slider->isSliderDown());
    moveTo(slider, knob + QPointF(20, 0));
    // The slider starts at volume 1 and has room to its right, so a drag that way amplifies the
    // track.
    EXPECT_GT(m_model->edit().volume(0), 1);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Encodes again")));
    // The edit has already changed, but nothing is recorded until the button is released.
    EXPECT_TRUE(m_model->undoStack().empty());
    moveTo(slider, knob + QPointF(40, 0));
    release(slider, knob + QPointF(40, 0));
    EXPECT_EQ(m_model->undoStack().size(), 1u);
    EXPECT_GT(m_model->edit().volume(0), 1);
    m_model->undo();
    // The undo has to reach both the edit and the slider, which goes back to the position for
    // volume 1.
    EXPECT_EQ(m_model->edit().volume(0), 1);
    EXPECT_EQ(slider->value(), EditorInspector::kVolumeSteps);

    QComboBox* format = child<QComboBox>(QStringLiteral("format"));
    emit format->activated(1);
    EXPECT_EQ(m_model->format(), EditorModel::ExportFormat::gif);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("10 fps")));

    // Delete Clip shows with a selection and is enabled from two clips on.
    EXPECT_TRUE(child<QLabel>(QStringLiteral("hint"))->isVisible());
    m_model->seek(1);
    m_model->split();
    QAbstractButton* deleteClip = child<QAbstractButton>(QStringLiteral("deleteClip"));
    EXPECT_TRUE(deleteClip->isVisible());
    EXPECT_TRUE(deleteClip->isEnabled());
    deleteClip->click();
    EXPECT_EQ(m_model->edit().clips().size(), 1u);
}

TEST_F(EditorViewTest, LooksWholeAtDefaultAndMinimumSizeLightAndDark)
{
    // A fixed folder, so the pictures can be looked at after the run. Each name carries the
    // appearance and the size, and a later run writes over the same files.
    const QString folder = QDir::temp().filePath(QStringLiteral("quillcast-editor-shots"));
    QDir().mkpath(folder);
    m_model->seek(1.5);
    // Two clips with one of them selected put more of the timeline and the inspector into the
    // pictures than an untouched movie would.
    m_model->split();
    for (const App::Appearance appearance : {App::Appearance::light, App::Appearance::dark}) {
        App::setAppearance(appearance);
        for (const QSize size : {QSize(EditorWindow::kWidth, EditorWindow::kHeight),
                 QSize(EditorWindow::kMinimumWidth, EditorWindow::kMinimumHeight)}) {
            m_view->resize(size);
            // Gives the resized window time to lay itself out and repaint before it is grabbed and
            // measured.
            QTest::qWait(50);
            const QString name = QStringLiteral("%1-%2x%3.png")
                                     .arg(appearance == App::Appearance::dark ? "dark" : "light")
                                     .arg(size.width())
                                     .arg(size.height());
            EXPECT_TRUE(m_view->grab().save(QDir(folder).filePath(name)));
            SCOPED_TRACE(name.toStdString());
            // Every toolbar button in reach, none pushed into an overflow menu.
            for (QAction* action : m_view->toolbar()->actions()) {
                if (action->isSeparator() || action->text().isEmpty())
                    continue;
                QWidget* button = m_view->toolbar()->widgetForAction(action);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
                // A button that ends beyond the toolbar's own width would be cut off, even if it
                // counts as visible.
                EXPECT_LE(button->geometry().right(), m_view->toolbar()->width());
            }
            QLabel* readout = m_view->transportBar()->readoutLabel();
            // A label narrower than its size hint would show its time cut short.
            EXPECT_GE(readout->width(), readout->sizeHint().width());
            EXPECT_GT(m_view->playerView()->height(), 100);
            EXPECT_EQ(m_view->timeline()->height(), EditorView::kTimelineHeight);
        }
    }
    // The appearance belongs to the whole program, so it is put back for the crop picture and for
    // the tests that follow.
    App::setAppearance(App::Appearance::light);
    m_view->resize(EditorWindow::kWidth, EditorWindow::kHeight);
    m_model->setCropping(true);
    m_model->change([](EditDecision& edit) { edit.setCrop(Rect(0.2, 0.1, 0.5, 0.6)); });
    QTest::qWait(50);
    EXPECT_TRUE(m_view->grab().save(QDir(folder).filePath(QStringLiteral("light-crop.png"))));
}

TEST_F(EditorViewTest, AnUndoDuringATrimEndsTheDragAndItsLaterMovesWriteNothing)
{
    // Leaves one step on the stack, so that an undo which took back more than the drag would show.
    m_model->change([](EditDecision& edit) { edit.setSpeed(2); });
    const EditDecision before = m_model->edit();
    QWidget* handle = clipView(0)->handle(ClipView::Edge::trailing);
    const QPointF start(6, handle->height() / 2.0);
    press(handle, start);
    moveTo(handle, start - QPointF(40, 0));
    moveTo(handle, start - QPointF(80, 0));
    // Makes sure that the moves really wrote to the edit; otherwise the undo would have nothing of
    // the drag to take back.
    ASSERT_LT(m_model->edit().clips().front().end, m_duration);
    key(m_view.get(), Qt::Key_Z, Qt::ControlModifier);
    // The drag so far became one step, and the undo took it back.
    EXPECT_EQ(m_model->edit(), before);
    // The speed change and the drag made two steps. The undo moved the drag to the redo stack,
    // which leaves one on each.
    EXPECT_EQ(m_model->undoStack().size(), 1u);
    EXPECT_EQ(m_model->redoStack().size(), 1u);
    // The button is still down, but the drag ended with the undo. A write from this move would
    // change the edit, and a new step would upset the undo and redo counts.
    moveTo(handle, start - QPointF(120, 0));
    release(handle, start - QPointF(120, 0));
    EXPECT_EQ(m_model->edit(), before);
    EXPECT_EQ(m_model->undoStack().size(), 1u);
    EXPECT_EQ(m_model->redoStack().size(), 1u);
    // The next drag starts afresh.
    drag(handle, start, start - QPointF(40, 0));
    EXPECT_LT(m_model->edit().clips().front().end, m_duration);
    EXPECT_EQ(m_model->undoStack().size(), 2u);
}

// A drag whose view stops holding the pointer mid-drag (crop mode switched off with its key, the
// side bar hidden) is one undo step of its own, released or not, and the next drag does not
// start from where it began.
TEST_F(EditorViewTest, ADragCutShortIsOneStepAndTheNextDragAnother)
{
    struct Case {
        const char* name;
        // Begins a drag and moves it; returns the widget that holds it.
        std::function<QWidget*()> begin;
        // Takes the widget away from the drag without releasing the button.
        std::function<void()> cut;
    };
    const Case cases[] = {
        {"crop mode switched off",
            [this] {
                child<QToolButton>(QStringLiteral("aspect 16:9"))->click();
                CropBox* box = m_view->cropBox();
                const QPointF corner = box->handleCentre(CropBox::Corner::bottomRight);
                press(box, corner);
                moveTo(box, corner - QPointF(30, 20));
                return static_cast<QWidget*>(box);
            },
            [this] { key(m_view.get(), Qt::Key_K, Qt::ControlModifier); }},
        {"side bar hidden",
            [this] {
                QSlider* slider = child<QSlider>(QStringLiteral("volume 1"));
                const QPointF knob = knobOf(slider);
                press(slider, knob);
                moveTo(slider, knob + QPointF(30, 0));
                return static_cast<QWidget*>(slider);
            },
            [this] { m_view->action(Command::sidebar)->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* holder = c.begin();
        // Counted after `begin`, because the 16:9 click records steps of its own before the drag
        // starts. What comes on top is then the drag alone.
        const std::size_t steps = m_model->undoStack().size();
        // The edit as the drag found it. Without a gesture under way the empty decision stands in,
        // and the comparisons with it fail instead of reading an empty optional.
        const EditDecision before = m_model->gestureStart().value_or(EditDecision(0));
        ASSERT_NE(m_model->edit(), before);
        c.cut();
        const EditDecision cutShort = m_model->edit();
        EXPECT_EQ(m_model->undoStack().size(), steps + 1);
        // The late release belongs to a drag that is already recorded, so it must neither write to
        // the edit nor add a step.
        release(holder, {0, 0});
        QCoreApplication::processEvents();
        EXPECT_EQ(m_model->edit(), cutShort);

        // A trim: its own step, over what the cut-short drag left.
        QWidget* handle = clipView(0)->handle(ClipView::Edge::trailing);
        const QPointF start(6, handle->height() / 2.0);
        drag(handle, start, start - QPointF(40, 0));
        EXPECT_EQ(m_model->undoStack().size(), steps + 2);
        // A trim that still worked from the start of the earlier drag would write back the old
        // crop or volume. Both must be what the cut-short drag left.
        EXPECT_EQ(m_model->edit().crop(), cutShort.crop());
        EXPECT_EQ(m_model->edit().volumes(), cutShort.volumes());
        EXPECT_LT(m_model->edit().clips().front().end, cutShort.clips().front().end);
        // Undoing one step at a time shows that the two drags weren't merged: the first undo
        // removes the trim only, the second the cut-short drag.
        m_model->undo();
        EXPECT_EQ(m_model->edit(), cutShort);
        m_model->undo();
        EXPECT_EQ(m_model->edit(), before);
        while (!m_model->undoStack().empty())
            m_model->undo();
        // Crop mode and the side bar aren't covered by the undo steps, so both are set back by
        // hand for the next case.
        m_model->setCropping(false);
        m_view->setShowInspector(true);
    }
}

// A drag held by a view that is deleted mid-drag ends with it, as one undo step.
TEST_F(EditorViewTest, ADragEndsWithTheViewThatHeldIt)
{
    struct Holder : QWidget {
        explicit Holder(EditorModel& model)
            : drag(model)
        {
            drag.watch(*this);
        }
        // Lives inside the widget it watches, so deleting the widget destroys both with the
        // gesture still open.
        LiveDrag drag;
    };
    auto* holder = new Holder(*m_model);
    EditDecision moved = holder->drag.start();
    moved.setVolume(0, 0.5);
    // Writes the edit without recording it; the step is only expected once the holder is gone.
    ASSERT_TRUE(holder->drag.move(moved));
    delete holder;
    EXPECT_FALSE(m_model->gestureStart());
    EXPECT_EQ(m_model->undoStack().size(), 1u);
    // Ending the drag this way keeps what was moved and doesn't roll it back.
    EXPECT_EQ(m_model->edit().volume(0), 0.5);
}

TEST_F(EditorViewTest, ExportAndShareAreOffWhileAnExportRuns)
{
    QAction* exportAction = m_view->action(Command::exportEdit);
    QAction* share = m_view->action(Command::share);
    QAbstractButton* exportButton = child<QAbstractButton>(QStringLiteral("export"));
    EXPECT_FALSE(m_view->transportBar()->progress()->isVisible());
    m_model->change([](EditDecision& edit) { edit.setSpeed(2); });
    key(m_view.get(), Qt::Key_E, Qt::ControlModifier);
    // Read before the event loop runs again: the key press alone must have started the export, or
    // the disabled states below would prove nothing.
    ASSERT_TRUE(m_model->exportProgress().has_value());
    EXPECT_FALSE(exportAction->isEnabled());
    EXPECT_FALSE(share->isEnabled());
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_TRUE(m_view->transportBar()->progress()->isVisible());
    // Taken while the progress shows and compared after it has gone, so that the bar doesn't jump
    // when an export starts or ends.
    const int height = m_view->transportBar()->height();
    // A second request while one runs does nothing.
    key(m_view.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+E asks for a share, which would end in a picker; while the export runs, none may
    // appear.
    EXPECT_EQ(m_model->sharePicker(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_model->exportProgress(); }, 60000));
    EXPECT_TRUE(exportAction->isEnabled());
    EXPECT_TRUE(share->isEnabled());
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(m_view->transportBar()->progress()->isVisible());
    EXPECT_EQ(m_view->transportBar()->height(), height);
    // If the export failed, the model's own error text becomes the test's message.
    ASSERT_TRUE(m_model->lastExport()) << m_model->error().value_or(QString()).toStdString();
    EXPECT_EQ(m_model->lastExport()->filename(), "Editor Sample edited.mp4");
    std::filesystem::remove(*m_model->lastExport());
}

TEST(EditorViewFailure, AFailedExportIsShownWithTheSideBarHiddenToo)
{
    // A copy of the standard engine: loading works as usual, and replacing exportMovie here leaves
    // the shared engine alone.
    auto engine = std::make_shared<EditorEngine>(*EditorEngine::standard());
    engine->exportMovie
        = [](const std::filesystem::path&, const EditDecision&, Codec, const media::Destination&,
              const EditorEngine::Progress&,
              std::stop_token) -> std::filesystem::path { throw media::MediaError("The disk is full."); };
    const std::shared_ptr<EditorModel> model = QCoro::waitFor(EditorModel::load(movie(), engine));
    // Shown as the program shows it: the export flow asks the registry's window what it shows.
    EditorWindow::setMaker([](std::shared_ptr<EditorModel> m) -> std::unique_ptr<QWidget> {
        return std::make_unique<EditorView>(m);
    });
    // The window shown is the widget that the maker returned, so the cast gets the view back from
    // the registry's plain QWidget.
    auto* view = qobject_cast<EditorView*>(EditorWindow::show(model));
    ASSERT_NE(view, nullptr);
    view->action(Command::sidebar)->trigger();
    view->action(Command::exportEdit)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->exportProgress(); }, 30000));
    ASSERT_EQ(model->error(), QStringLiteral("The disk is full."));
    EXPECT_TRUE(view->transportBar()->failure()->isVisible());
    EXPECT_EQ(view->transportBar()->failureText()->text(), QStringLiteral("The disk is full."));
    // With the side bar back, its own error row says it instead.
    view->action(Command::sidebar)->trigger();
    // The two places take turns, so the message isn't shown twice.
    EXPECT_FALSE(view->transportBar()->failure()->isVisible());
    auto* error = view->findChild<QLabel*>(QStringLiteral("error"));
    EXPECT_EQ(error->text(), QStringLiteral("The disk is full."));
    EXPECT_TRUE(error->isVisible());
    view->close();
    // Waits until the registry has let the window go, so that it is empty for whatever test runs
    // next.
    EXPECT_TRUE(QTest::qWaitFor([] { return EditorWindow::windows().empty(); }));
}

// At two pixels a point, as with Xft.dpi 192: the last label stands inside the ruler, whole.
TEST(RulerLook, TheLastLabelIsDrawnWholeInsideTheRuler)
{
    Ruler ruler;
    ruler.resize(576, Ruler::kHeight);
    ruler.setScale(6, 96); // a tick a second, the last one at the right edge
    // Twice the ruler's size in pixels; with the ratio set below, the ruler still paints in
    // points. 576 points become 1152 pixels.
    QImage image(ruler.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Starts without any ink, so that a pixel with some alpha must have been drawn by the ruler.
    image.fill(Qt::transparent);
    ruler.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // the ruler's own ink only
    // Ink in the label band (above the ticks), between two x positions in points.
    const auto inkBetween = [&image](int from, int to) {
        // Positions come in points and pixels are read, hence the factor 2. The lowest 8 points
        // are left out, since the ticks there would count as ink.
        for (int y = 0; y < 2 * (Ruler::kHeight - 8); ++y) {
            for (int x = 2 * from; x < 2 * to && x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(inkBetween(530, 573)) << "\"00:06\" left of its tick";
    // Points 574 to 576 are pixels 1148 to 1151, the last four columns of the image.
    EXPECT_FALSE(inkBetween(574, 576)) << "nothing runs to the edge";
    EXPECT_TRUE(inkBetween(3, 30)) << "\"00:00\" right of its tick";
}

// Times that run are drawn in digits of one width, whatever the desktop's font does with its own.
TEST(EditorDigits, TheReadoutAndTheRulerDrawEveryDigitAsWide)
{
    const QFont before = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("Cantarell"))); // GNOME's, whose 1 is narrower than its 0
    // The test means something only if this font's digits differ in width. If another font with
    // even digits takes its place, the test stops here instead of passing for nothing.
    ASSERT_NE(QFontMetricsF(QApplication::font()).horizontalAdvance(QLatin1Char('1')),
        QFontMetricsF(QApplication::font()).horizontalAdvance(QLatin1Char('0')));
    const std::shared_ptr<EditorModel> model = load();
    QAction back, play, forward;
    // Built after the font is set, so that the bar and the ruler start from the uneven one.
    const TransportBar transport(*model, &back, &play, &forward);
    const Ruler ruler;
    for (const QFont& font : {transport.readoutLabel()->font(), ruler.font()}) {
        const QFontMetricsF metrics(font);
        for (const QChar digit : QStringLiteral("123456789"))
            EXPECT_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0')))
                << font.family().toStdString() << " " << QString(digit).toStdString();
    }
    model->close();
    // The font belongs to the whole program, so later tests get the earlier one back.
    QApplication::setFont(before);
}

// A movie whose track is shown turned a quarter: the crop box lies on the upright picture, and
// the aspect buttons and Size work on its size.
TEST(EditorViewRotated, TheCropIsOfThePictureAsShown)
{
    QTemporaryDir folder;
    const std::filesystem::path path = folder.filePath(QStringLiteral("Turned.mp4")).toStdString();
    fixtures::MovieSpec spec;
    spec.rotation = 90; // 320 × 240 stored, 240 × 320 shown
    fixtures::writeMovie(path, spec);
    const std::shared_ptr<EditorModel> model = load(path);
    // The model keeps the stored size, unturned; the picture on screen is the one that is upright.
    EXPECT_EQ(model->videoSize(), (PixelSize {320, 240}));
    EditorView view(model);
    view.resize(EditorWindow::kWidth, EditorWindow::kHeight);
    view.show();
    // The click also enters crop mode, so the crop box exists on the next line.
    view.findChild<QToolButton*>(QStringLiteral("aspect 16:9"))->click();
    ASSERT_NE(view.cropBox(), nullptr);
    const QRectF picture = view.cropBox()->videoRect();
    EXPECT_NEAR(picture.width() / picture.height(), 240.0 / 320.0, 0.01);
    const QRectF crop = view.cropBox()->cropRect();
    EXPECT_NEAR(crop.width() / crop.height(), 16.0 / 9.0, 0.02);
    // The crop is as wide as the upright picture: 240 × 9 / 16 = 135, shown as the even number
    // 134. Worked out from the stored size, it would be 320 × 180.
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("size"))->text(), QStringLiteral("240 × 134"));
    model->close();
}
