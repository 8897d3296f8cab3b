// The share picker of a real editor window on the test session's screen: where it opens, and
// what closes it, driven by real X input.
#include "app/editor/EditorModel.h"
#include "app/editor/EditorView.h"
#include "app/editor/EditorWindow.h"
#include "app/panels/OverlayPanel.h"
#include "AwaitTask.h"
#include "fixtures/MovieFixture.h"
#include "support/XTestInput.h"

#include <functional>
#include <gtest/gtest.h>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace fs = std::filesystem;

namespace {

// Opens a one-second movie in a real editor window, has the model present the share picker, and
// checks where it lands and what makes it go away. The fixture registers the view maker before it
// shows the window, so the window is filled with a real EditorView. Both tests get their picker
// through share(), which waits for visibility and an active window before it returns. The picker
// is held in a QPointer, which turns null when the panel is destroyed, and that is how the second
// test sees it close.
class EditorShareTest : public ::testing::Test {
protected:
    EditorShareTest()
    {
        EditorWindow::setMaker([](std::shared_ptr<EditorModel> model) {
            return std::make_unique<EditorView>(std::move(model));
        });
        fixtures::MovieSpec spec;
        spec.seconds = 1;
        fixtures::writeMovie(m_movie, spec);
        m_model = awaitTask(EditorModel::load(m_movie));
        m_window = EditorWindow::show(m_model);
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window));
    }

    ~EditorShareTest() override
    {
        for (QWidget* window : EditorWindow::windows())
            window->close();
    }

    // Opens the picker for the movie and waits until it shows and the window has the focus.
    QPointer<OverlayPanel> share()
    {
        m_model->presentShare(m_movie);
        QPointer<OverlayPanel> picker = m_model->sharePicker();
        // EXPECT rather than ASSERT: a fatal assertion only compiles in a function that returns
        // void. Callers therefore test the returned pointer themselves.
        EXPECT_TRUE(picker && QTest::qWaitFor([&] { return picker->isVisible(); }));
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window));
        return picker;
    }

    QRect shareButton() const
    {
        // Mapped to screen coordinates, so that the result can be compared with the picker's
        // geometry.
        const QWidget* button = m_window->findChild<QWidget*>(EditorWindow::kShareButton);
        return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    }

    // Declared before m_movie, whose path is built from it. Members are destroyed in reverse, so
    // the folder is also the last to go.
    QTemporaryDir m_dir;
    fs::path m_movie = fs::path(m_dir.path().toStdString()) / "Take.mp4";
    std::shared_ptr<EditorModel> m_model;
    QWidget* m_window = nullptr;
};

} // namespace

TEST_F(EditorShareTest, ThePickerOpensUnderTheShareButtonInsideTheScreen)
{
    const QRect screen = m_window->screen()->availableGeometry();
    struct Place {
        const char* name;
        std::function<void(QWidget*)> put;
        // Polled after `put`, because the window manager carries out a move, resize or maximise in
        // its own time.
        std::function<bool(QWidget*)> there;
        bool roomBelow;
    };
    const int low = screen.bottom() - 120;
    const Place places[] = {
        {"where it opened", [](QWidget*) {}, [](QWidget*) { return true; }, true},
        {"maximised", [](QWidget* w) { w->showMaximized(); },
            [&](QWidget* w) { return w->isMaximized() && w->frameGeometry().width() >= screen.width(); },
            true},
        {"at its smallest",
            [](QWidget* w) { w->resize(EditorWindow::kMinimumWidth, EditorWindow::kMinimumHeight); },
            [](QWidget* w) { return w->width() == EditorWindow::kMinimumWidth; }, true},
        {"near the bottom of the screen", [&](QWidget* w) { w->move(w->x(), low); },
            [&](QWidget* w) { return !w->isMaximized() && w->frameGeometry().top() >= low - 1; }, false},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        // Leaves the maximised state first, so that the next place's resize or move acts on a
        // normal window.
        if (m_window->isMaximized())
            m_window->showNormal();
        place.put(m_window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return place.there(m_window); }));
        const QPointer<OverlayPanel> picker = share();
        ASSERT_TRUE(picker);
        const QRect shown = picker->geometry();
        EXPECT_TRUE(screen.contains(shown)) << "inside the screen";
        const QRect button = shareButton();
        EXPECT_TRUE(shown.left() <= button.center().x() && button.center().x() <= shown.right())
            << "under the button";
        if (place.roomBelow) {
            // QRect::bottom() is the last row inside, so + 1 is the first row below: a button at y
            // 10, 30 high, has its bottom at 39 and the picker's top at 40.
            EXPECT_EQ(shown.top(), button.bottom() + 1) << "hanging from the button";
        }
    }
}

TEST_F(EditorShareTest, EscAndAClickElsewhereCloseThePicker)
{
    XTestInput input;
    ASSERT_TRUE(input.connected());
    // Outlives the lambda that starts it, so the other window stays up until the loop has seen the
    // picker close.
    QProcess other;
    struct Way {
        const char* name;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"Esc", [&] { input.type(XKey::esc); }},
        {"a click in the window",
            [&] {
                const QPoint middle = m_window->mapToGlobal(m_window->rect().center());
                input.movePointer(middle.x(), middle.y());
                input.pressButton();
                input.releaseButton();
            }},
        {"a click in another program's window",
            [&] {
                other.start(QStringLiteral("xmessage"), {"-geometry", "+20+20", "another program"});
                ASSERT_TRUE(other.waitForStarted());
                QProcess shown; // waits until the window is mapped
                shown.start(
                    QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--class", "xmessage"});
                ASSERT_TRUE(shown.waitForFinished(10000));
                processEventsFor(200);
                // The message window was asked to open at 20,20, so 40,40 falls inside it, near
                // its corner.
                input.movePointer(40, 40);
                input.pressButton();
                input.releaseButton();
            }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const QPointer<OverlayPanel> picker = share();
        ASSERT_TRUE(picker);
        way.close();
        // Waits for the panel to be destroyed; a picker that was merely hidden would fail here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !picker; }, 5000)) << "closed";
    }
    other.kill();
    other.waitForFinished();
}
