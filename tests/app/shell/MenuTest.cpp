/*
 * Tests the menu in two layers. The MenuModel tests pass a plain state or phase to functions and
 * compare the rows, header and look they return, with no menu widget involved. The MenuTest
 * fixture builds a MenuView over the shared recorder, hot keys and updates, moves the recorder
 * from phase to phase with preview, and checks what the view shows and what choosing a row does.
 * The last three tests put the menu into a whole QuillcastApp to cover its popup window, the
 * window used without a tray, and the tray icon.
 */
#include "ShellTestSupport.h"

#include "app/panels/PanelButton.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/ScreenRecorder.h"
#include "app/shell/About.h"
#include "app/shell/MenuBarLabel.h"
#include "app/shell/MenuView.h"
#include "app/shell/QuillcastApp.h"
#include "app/shell/Updates.h"

#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

using Phase = ScreenRecorder::Phase;
using MenuModel::RowId;

// The titles in order, "—" for a divider.
QStringList layout(const std::vector<MenuModel::Item>& items)
{
    QStringList titles;
    // An Item without a value is a divider, so it is tested before its title is read.
    for (const MenuModel::Item& item : items)
        titles << (item ? item->title : QStringLiteral("—"));
    return titles;
}

// The reference points into the vector passed in, which therefore has to outlive it. A missing row
// throws, so googletest reports that test as failed and no caller goes on with a row that is not
// there.
const MenuModel::Row& row(const std::vector<MenuModel::Item>& items, RowId id)
{
    for (const MenuModel::Item& item : items) {
        if (item && item->id == id)
            return *item;
    }
    throw std::runtime_error("no such row");
}

// Each test gets a new view, built before its body runs, but the recorder, hot keys and updates
// behind it are the same objects throughout.
class MenuTest : public ::testing::Test {
protected:
    // Runs while m_view still exists, so the view sees the return to idle as well.
    void TearDown() override { ScreenRecorder::shared().preview(Phase::idle, 0); }

    MenuView m_view {ScreenRecorder::shared(), HotkeyCenter::shared(), Updates::shared()};
};

} // namespace

TEST(MenuModel, IdleMenuWithNothingSavedOrPending)
{
    // A default State is idle, with no last recording, no pending version and no combos. The
    // update row is then missing altogether, whereas Edit Last Recording and Check for Updates
    // stay in place but disabled.
    const std::vector<MenuModel::Item> items = MenuModel::items(MenuModel::State {});
    EXPECT_EQ(layout(items),
        QStringList({"Record Screen", "Record Area", "Record Window", "—", "Edit Last Recording…",
            "Open Recording…", "—", "About Quillcast", "Check for Updates…", "Settings…", "Quit Quillcast"}));
    EXPECT_TRUE(row(items, RowId::recordScreen).enabled);
    EXPECT_FALSE(row(items, RowId::editLast).enabled);
    EXPECT_TRUE(row(items, RowId::openRecording).enabled);
    EXPECT_FALSE(row(items, RowId::checkForUpdates).enabled);
    // Record rows take their shortcut from the stored combos, and none is stored here; Settings
    // and Quit have theirs regardless.
    EXPECT_EQ(row(items, RowId::recordScreen).shortcut, QString());
    EXPECT_EQ(row(items, RowId::settings).shortcut, QStringLiteral("Ctrl+,"));
    EXPECT_EQ(row(items, RowId::quit).shortcut, QStringLiteral("Ctrl+Q"));
}

TEST(MenuModel, PendingUpdateStandsRightAboveAbout)
{
    MenuModel::State state;
    state.pending = QStringLiteral("2.1");
    state.canCheck = true;
    state.hasLast = true;
    const std::vector<MenuModel::Item> items = MenuModel::items(state);
    const QStringList titles = layout(items);
    // Without an update About stands at index 7; with one, the update row takes 7 and About moves
    // to 8. A missing update row fails too: indexOf gives -1, and -1 + 1 = 0 is not where About
    // stands.
    EXPECT_EQ(titles.indexOf(QStringLiteral("Update to 2.1…")) + 1,
        titles.indexOf(QStringLiteral("About Quillcast")));
    EXPECT_TRUE(row(items, RowId::checkForUpdates).enabled);
    EXPECT_TRUE(row(items, RowId::editLast).enabled);
}

TEST(MenuModel, RecordRowsShowTheirShortcutsAndAreEnabledOnlyWhenIdle)
{
    MenuModel::State state;
    state.combos[RecAction::area] = Combo {111, Mods::control | Mods::command}; // F12
    for (Phase phase : {Phase::idle, Phase::selecting, Phase::countdown, Phase::recording, Phase::paused,
             Phase::finishing}) {
        state.phase = phase;
        const std::vector<MenuModel::Item> items = MenuModel::items(state);
        for (RowId id : {RowId::recordScreen, RowId::recordArea, RowId::recordWindow})
            EXPECT_EQ(row(items, id).enabled, phase == Phase::idle) << static_cast<int>(phase);
        // The shortcut stays on the row in every phase, even when the row is disabled.
        // Mods::command is written as Super, and an action without a combo shows nothing.
        EXPECT_EQ(row(items, RowId::recordArea).shortcut, QStringLiteral("Ctrl+Super+F12"));
        EXPECT_EQ(row(items, RowId::recordScreen).shortcut, QString());
    }
}

TEST(MenuModel, HeaderOnlyWhileRecordingOrPaused)
{
    // The header is optional: outside recording and paused it is absent, whatever time is passed.
    EXPECT_FALSE(MenuModel::header(Phase::idle, 12));
    EXPECT_FALSE(MenuModel::header(Phase::countdown, 12));
    EXPECT_FALSE(MenuModel::header(Phase::finishing, 12));
    // Fractions are cut off, not rounded, so 12.9 reads 00:12. Past an hour the hours come first:
    // 3725 = 3600 + 2 * 60 + 5 reads 1:02:05.
    EXPECT_EQ(MenuModel::header(Phase::recording, 12.9)->text, QStringLiteral("Recording 00:12"));
    EXPECT_FALSE(MenuModel::header(Phase::recording, 12)->paused);
    EXPECT_EQ(MenuModel::header(Phase::paused, 3725)->text, QStringLiteral("Paused 1:02:05"));
    EXPECT_TRUE(MenuModel::header(Phase::paused, 0)->paused);
}

TEST(MenuModel, RowLookHighlightsOnlyEnabledHoveredRows)
{
    QPalette palette;
    // The highlight needs both hovered and enabled, while the opacity depends on enabled alone: a
    // disabled row is at 0.4 with or without the pointer over it.
    const struct {
        bool hovered, enabled, highlighted;
        double opacity;
    } cases[] = {{false, true, false, 1}, {true, true, true, 1}, {true, false, false, 0.4},
        {false, false, false, 0.4}};
    for (const auto& c : cases) {
        const MenuModel::RowLook look = MenuModel::rowLook(c.hovered, c.enabled, palette);
        EXPECT_EQ(look.background.has_value(), c.highlighted);
        EXPECT_EQ(look.opacity, c.opacity);
        if (c.highlighted) {
            EXPECT_EQ(look.foreground, QColor(Qt::white));
        }
    }
}

TEST_F(MenuTest, FollowsTheRecorderThroughEveryPhase)
{
    for (Phase phase : {Phase::selecting, Phase::countdown, Phase::recording, Phase::paused, Phase::finishing,
             Phase::idle}) {
        // No events are processed between this call and the checks, so the view has to follow the
        // recorder directly and not through a queued update.
        ScreenRecorder::shared().preview(phase, 12);
        const bool header = phase == Phase::recording || phase == Phase::paused;
        EXPECT_EQ(m_view.headerShown(), header) << static_cast<int>(phase);
        EXPECT_EQ(m_view.rowButton(RowId::recordWindow)->isEnabled(), phase == Phase::idle);
        if (header) {
            EXPECT_EQ(m_view.headerText()->text(),
                (phase == Phase::paused ? QStringLiteral("Paused ") : QStringLiteral("Recording "))
                    + QStringLiteral("00:12"));
            EXPECT_EQ(m_view.stopButton()->text(), QStringLiteral("Stop"));
        }
    }
}

TEST_F(MenuTest, ExactlyTheMenusWidthAndAsTallAsItsRows)
{
    m_view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view.width(), MenuView::kWidth);
    EXPECT_EQ(m_view.sizeHint().width(), MenuView::kWidth);
    // The height hint must grow as soon as the header appears, so it is read again before any
    // events run. The row widths further down are real geometry and need the layout pass that
    // processEvents allows.
    const int idle = m_view.sizeHint().height();
    ScreenRecorder::shared().preview(Phase::recording, 1);
    EXPECT_GT(m_view.sizeHint().height(), idle);
    QCoreApplication::processEvents();
    for (const MenuModel::Item& item : m_view.items()) {
        if (item) {
            EXPECT_EQ(m_view.rowButton(item->id)->width(), MenuView::kWidth - 8);
        }
    }
}

TEST_F(MenuTest, PausedTimeStandsStill)
{
    ScreenRecorder::shared().preview(Phase::paused, 42);
    m_view.show();
    // Longer than a second, so a clock that still ran would have moved on from 00:42.
    serveEventsFor(1200);
    EXPECT_EQ(m_view.headerText()->text(), QStringLiteral("Paused 00:42"));
}

TEST_F(MenuTest, EveryRowAsksToBeDismissedBeforeItActs)
{
    std::vector<QString> events;
    // Runs inside choose, at the moment of the signal, and records whether the About panel was
    // already open. Had the row acted first, the entry would read "dismiss after". The panel may
    // not exist yet, hence the null test.
    QObject::connect(&m_view, &MenuView::dismissRequested,
        [&] { events.push_back(aboutPanel() && aboutPanel()->isVisible() ? "dismiss after" : "dismiss"); });
    m_view.choose(RowId::about);
    ASSERT_NE(aboutPanel(), nullptr);
    EXPECT_TRUE(aboutPanel()->isVisible());
    EXPECT_EQ(events, std::vector<QString>({"dismiss"}));
    EXPECT_TRUE(aboutPanel()->text().contains(QStringLiteral("brookandlantern.de")));
    aboutPanel()->hide();

    // A dimmed row does nothing at all.
    events.clear();
    // Holds as long as the shared recorder has no last recording.
    ASSERT_FALSE(m_view.rowButton(RowId::editLast)->isEnabled());
    m_view.choose(RowId::editLast);
    EXPECT_TRUE(events.empty());
}

TEST_F(MenuTest, AWaitingUpdateComesAndGoes)
{
    Updates::shared().willShow(QStringLiteral("9.9"), false);
    // The row may arrive only through the event loop, so it is waited for; rowButton gives null
    // for a row the menu does not have. Choosing it clears the pending update, and the row is gone
    // by the time choose returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view.rowButton(RowId::update) != nullptr; }));
    EXPECT_EQ(m_view.rowButton(RowId::update)->text(), QStringLiteral("Update to 9.9…"));
    m_view.choose(RowId::update);
    EXPECT_FALSE(Updates::shared().pending());
    EXPECT_EQ(m_view.rowButton(RowId::update), nullptr);
}

TEST_F(MenuTest, ARowHidesTheMenuWindowAndNoOtherWindow)
{
    QuillcastApp app(ScreenRecorder::shared());
    // A second window, made active before the menu pops up, shows up a dismissal that hides more
    // than the menu's own window.
    QWidget editor;
    editor.setWindowTitle(QStringLiteral("an editor"));
    editor.show();
    editor.activateWindow();
    app.popUp();
    ASSERT_TRUE(app.menuWindow()->isVisible());
    // Goes through the app's own view; m_view of the fixture is another one and does not belong to
    // this popup.
    app.menuView()->choose(RowId::about);
    EXPECT_FALSE(app.menuWindow()->isVisible());
    EXPECT_TRUE(editor.isVisible());
    aboutPanel()->hide();
}

TEST_F(MenuTest, WithoutATrayTheMenuLivesInAnOrdinaryWindow)
{
    // The offscreen platform has no tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    QuillcastApp app(ScreenRecorder::shared());
    app.show();
    ASSERT_NE(app.fallbackWindow(), nullptr);
    EXPECT_TRUE(app.fallbackWindow()->isVisible());
    EXPECT_NE(app.fallbackWindow()->findChild<MenuView*>(), nullptr);
    // Closing it keeps it reachable: it is the only way in.
    app.fallbackWindow()->close();
    EXPECT_TRUE(app.fallbackWindow()->isVisible());
}

TEST_F(MenuTest, TheIconFillsWhileRecordingOrPaused)
{
    QuillcastApp app(ScreenRecorder::shared());
    // The icons are compared as drawn images, at the same size as the tray's below. If the two
    // looked alike, the loop would pass whatever the tray showed, so their difference is asserted
    // first.
    const QImage idle = MenuBarLabel::icon(false).pixmap(22).toImage();
    const QImage filled = MenuBarLabel::icon(true).pixmap(22).toImage();
    ASSERT_NE(idle, filled);
    for (Phase phase : {Phase::idle, Phase::countdown, Phase::recording, Phase::paused, Phase::finishing}) {
        ScreenRecorder::shared().preview(phase, 0);
        // Countdown and finishing count as not recording here and keep the idle icon.
        const bool recording = phase == Phase::recording || phase == Phase::paused;
        EXPECT_EQ(app.tray()->icon().pixmap(22).toImage(), recording ? filled : idle)
            << static_cast<int>(phase);
    }
}
