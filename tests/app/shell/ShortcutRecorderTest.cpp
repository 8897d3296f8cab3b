/*
 * Tests the field that records a keyboard shortcut, from single presses handed to record up to key
 * events sent through the X server to the settings window. While a field listens it suspends the
 * hot key centre; a press then either stores a combo for the field's action, ends the listening,
 * or is refused with a note. The centre is shared by the whole process, so the fixture clears
 * every action's combo before and after each test. XTestInput stands in for the keyboard and for
 * another program that holds a key.
 */
#include "ShellTestSupport.h"

#include "app/recording/Hotkeys.h"
#include "app/shell/SettingsTab.h"
#include "app/shell/SettingsView.h"
#include "app/shell/ShortcutRecorder.h"
#include "app/shell/ShortcutSettings.h"
#include "kit/KeyNames.h"
#include "platform/x11/KeyCodes.h"
#include "support/XTestInput.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Virtual key codes.
constexpr std::int64_t kA = 0;
constexpr std::int64_t kF5 = 96;
constexpr std::int64_t kF12 = 111;
constexpr std::int64_t kDelete = 51;

// X modifier masks.
constexpr quint32 kShift = 1;
constexpr quint32 kControl = 4;
// X has no masks named Alt or Super; these are Mod1 and Mod4, where the usual keymaps put the two
// keys.
constexpr quint32 kAlt = 8;
constexpr quint32 kSuper = 64;
// A lock, not a held modifier: X sets this bit on every key press while Caps Lock is on, and it
// must not become part of a combo.
constexpr quint32 kCapsLock = 2;

// Fields take X keycodes while the tests are written in virtual ones. The result is dereferenced
// unchecked, so only keys the map knows may be passed.
quint32 x(std::int64_t virtualKey)
{
    return *x11::KeyCodes::xKeycode(virtualKey);
}

class ShortcutFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A combo left by another test would make a field refuse that key as already used.
        for (RecAction action : RecAction::allCases)
            m_center.set(std::nullopt, action);
    }

    void TearDown() override
    {
        for (RecAction action : RecAction::allCases)
            m_center.set(std::nullopt, action);
    }

    // Reads the centre's map and not the field's text, so a test sees what was really stored. An
    // action missing from the map has no shortcut.
    std::optional<Combo> combo(RecAction action) const
    {
        const auto found = m_center.combos().find(action);
        return found == m_center.combos().end() ? std::nullopt : std::optional(found->second);
    }

    HotkeyCenter& m_center = HotkeyCenter::shared();
};

} // namespace

TEST_F(ShortcutFieldTest, KeyRules)
{
    // A function key may stand alone, a letter needs a modifier, and Shift by itself does not
    // count as one. Esc and Delete end the listening only when pressed alone: with Super they are
    // stored like other keys, and Shift with Delete is refused like Shift with A. Only a refusal
    // leaves the field listening.
    const struct {
        const char* name;
        std::int64_t key;
        quint32 state;
        std::optional<Combo> stored;
        const char* note; // "" for none
        bool listening;
    } cases[] = {
        {"F5 alone", kF5, 0, Combo {kF5, Mods()}, "", false},
        {"A alone", kA, 0, std::nullopt, ShortcutRecorder::kNeedsModifier, true},
        {"shift A", kA, kShift, std::nullopt, ShortcutRecorder::kNeedsModifier, true},
        {"ctrl shift A", kA, kControl | kShift, Combo {kA, Mods::control | Mods::shift}, "", false},
        {"alt A with caps lock", kA, kAlt | kCapsLock, Combo {kA, Mods::option}, "", false},
        {"Esc alone", KeyNames::escape, 0, std::nullopt, "", false},
        {"super Esc", KeyNames::escape, kSuper, Combo {KeyNames::escape, Mods::command}, "", false},
        {"Delete alone", kDelete, 0, std::nullopt, "", false},
        {"super Delete", kDelete, kSuper, Combo {kDelete, Mods::command}, "", false},
        {"shift Delete", kDelete, kShift, std::nullopt, ShortcutRecorder::kNeedsModifier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise a combo stored by an earlier row would still be there in rows that expect
        // none.
        m_center.set(std::nullopt, RecAction::screen);
        ShortcutRecorder field(RecAction::screen, m_center);
        field.start();
        // For Alt+A with Caps Lock the state is 8 | 2 = 10, yet the stored combo holds only
        // Mods::option, as the lock bit is dropped.
        field.record(x(c.key), c.state);
        EXPECT_EQ(combo(RecAction::screen), c.stored);
        EXPECT_EQ(field.note().value_or(QString()), QString::fromUtf8(c.note));
        EXPECT_EQ(field.recording(), c.listening);
        EXPECT_EQ(m_center.suspended(), c.listening);
        // Refused rows are still listening here, and the centre would stay suspended for the next
        // row.
        field.stop();
    }
}

TEST_F(ShortcutFieldTest, DeleteClearsAndEscKeepsAndTheNoteOutlivesTheListening)
{
    const Combo f12 {kF12, Mods::control | Mods::command};
    m_center.set(f12, RecAction::stop);
    ShortcutRecorder field(RecAction::stop, m_center);
    EXPECT_EQ(field.field()->text(), QStringLiteral("Ctrl+Super+F12"));
    EXPECT_TRUE(field.clearButton()->isVisibleTo(&field));

    field.start();
    EXPECT_EQ(field.field()->text(), QStringLiteral("Type Shortcut…"));
    EXPECT_FALSE(field.clearButton()->isVisibleTo(&field));
    // The refused A leaves a note; Esc then ends the listening and touches neither the stored
    // combo nor that note. Only the next start clears it.
    field.record(x(kA), 0);
    field.record(x(KeyNames::escape), 0);
    EXPECT_FALSE(field.recording());
    EXPECT_EQ(combo(RecAction::stop), f12);
    EXPECT_EQ(field.note(), QString::fromUtf8(ShortcutRecorder::kNeedsModifier));
    EXPECT_EQ(field.noteLabel()->text(), QString::fromUtf8(ShortcutRecorder::kNeedsModifier));

    field.start();
    EXPECT_FALSE(field.note());
    field.record(x(kDelete), 0);
    EXPECT_FALSE(combo(RecAction::stop));
    EXPECT_EQ(field.field()->text(), QStringLiteral("Record Shortcut"));
}

TEST_F(ShortcutFieldTest, AKeyOwnedByAnotherActionIsNamedAndTheOwnKeyIsKept)
{
    const Combo f12 {kF12, Mods::control | Mods::command};
    m_center.set(f12, RecAction::area);
    ShortcutRecorder screen(RecAction::screen, m_center);
    screen.start();
    // The state 4 | 64 = 68 stands for Control and Super, the very combo that area holds. The
    // field goes on listening so another key can be tried, and area loses nothing.
    screen.record(x(kF12), kControl | kSuper);
    EXPECT_EQ(screen.note(), QStringLiteral("Used by “Record Area”"));
    EXPECT_TRUE(screen.recording());
    EXPECT_FALSE(combo(RecAction::screen));
    EXPECT_EQ(combo(RecAction::area), f12);
    screen.stop();

    ShortcutRecorder area(RecAction::area, m_center);
    area.start();
    // An action's own combo is no conflict: pressing it again simply ends the listening and keeps
    // it.
    area.record(x(kF12), kControl | kSuper);
    EXPECT_FALSE(area.recording());
    EXPECT_EQ(combo(RecAction::area), f12);
}

TEST_F(ShortcutFieldTest, OnlyOneFieldListensAndHidingStops)
{
    ShortcutSettings page(m_center);
    ShortcutRecorder* first = page.fields()[0];
    ShortcutRecorder* second = page.fields()[1];
    page.show();
    first->start();
    second->start();
    EXPECT_FALSE(first->recording());
    EXPECT_TRUE(second->recording());
    EXPECT_TRUE(m_center.suspended());
    // Stopping the first again must not switch the hot keys back on under the second.
    first->stop();
    EXPECT_TRUE(m_center.suspended());
    // Hiding the page has to stop the field, or the hot keys would stay suspended with no field in
    // sight.
    page.hide();
    EXPECT_FALSE(second->recording());
    EXPECT_FALSE(m_center.suspended());
}

TEST_F(ShortcutFieldTest, ATakenKeyIsMarkedInUse)
{
    XTestInput other;
    ASSERT_TRUE(other.connected());
    const Combo f5 {kF5, Mods::control | Mods::command};
    // X lets only one client hold a passive grab on a given key and modifiers, so with this one in
    // place the centre cannot get Ctrl+Super+F5 for itself.
    xcb_grab_key(other.connection(), false, other.root(), kControl | kSuper,
        static_cast<xcb_keycode_t>(x(kF5)), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // xcb buffers requests; the grab has to be at the server before the centre tries its own.
    other.sync();
    // Made before the combo is set, so the label has to follow the change in the centre.
    ShortcutRecorder field(RecAction::window, m_center);
    m_center.set(f5, RecAction::window);
    EXPECT_TRUE(m_center.inUse().contains(RecAction::window));
    EXPECT_EQ(field.noteLabel()->text(), QString::fromUtf8(ShortcutRecorder::kInUse));
    EXPECT_FALSE(field.noteLabel()->isHidden());
    xcb_ungrab_key(other.connection(), static_cast<xcb_keycode_t>(x(kF5)), other.root(), kControl | kSuper);
    other.sync();
}

TEST_F(ShortcutFieldTest, WhileListeningAGlobalShortcutGoesToTheField)
{
    const Combo f12 {kF12, Mods::control | Mods::command};
    m_center.set(f12, RecAction::area);
    int triggered = 0;
    const QMetaObject::Connection counting
        = QObject::connect(&m_center, &HotkeyCenter::actionTriggered, [&](RecAction) { ++triggered; });

    SettingsTabs::shared().setTab(SettingsTab::shortcuts);
    SettingsView::open();
    SettingsView* window = SettingsView::current();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }));
    ShortcutRecorder* screen = window->shortcuts()->fields()[0];
    screen->field()->click();
    ASSERT_TRUE(screen->recording());

    XTestInput keyboard;
    // Sent to the display and not to the widget, so the key takes the same way as a user's press.
    // Area owns this combo: the note shows that the field received it, and the count of 0 that no
    // recording action was triggered.
    keyboard.type(XKey::f12, {XKey::control, XKey::super});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->note().has_value(); }));
    EXPECT_EQ(screen->note(), QStringLiteral("Used by “Record Area”"));
    EXPECT_EQ(triggered, 0);

    // Another tab: the field stops and the shortcuts are live again.
    SettingsTabs::shared().setTab(SettingsTab::video);
    EXPECT_FALSE(screen->recording());
    EXPECT_FALSE(m_center.suspended());
    keyboard.type(XKey::f12, {XKey::control, XKey::super});
    // Waits for exactly one trigger: the press made while the field listened must not be delivered
    // late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return triggered == 1; }));

    // Closing the window while a field listens does the same.
    SettingsTabs::shared().setTab(SettingsTab::shortcuts);
    screen->field()->click();
    ASSERT_TRUE(m_center.suspended());
    window->close();
    EXPECT_FALSE(screen->recording());
    EXPECT_FALSE(m_center.suspended());
    keyboard.type(XKey::f12, {XKey::control, XKey::super});
    EXPECT_TRUE(QTest::qWaitFor([&] { return triggered == 2; }));
    // The centre outlives this test and the lambda refers to the local counter, so the connection
    // has to go before the counter does.
    QObject::disconnect(counting);
}
