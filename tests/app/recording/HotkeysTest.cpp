/*
 * Checks the hotkey center against a live X server. Keys are typed through a test input
 * connection, a second connection plays an application that holds a key, and the settings store is
 * read and written directly. Setting a shortcut assigns, stores and claims it in one call;
 * registerAll() claims again, and load() takes the shortcuts from the store. Triggered actions
 * arrive as signals while the event loop is served, so each check comes after typing has waited.
 */
#include "app/recording/Hotkeys.h"
#include "app/settings/Store.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <vector>

namespace {

// Ctrl+Super+F12 and Ctrl+Super+F5: nothing else in the test session claims them. (The
// server's keymap turns Ctrl+Alt+F1…F12 into screen switches, which no client receives.)
const Combo kF12 {111, Mods::control | Mods::command};
// A combo carries the key numbers that are stored, here 96 and 111; the keys typed and grabbed on
// the server use the XKey codes instead.
const Combo kF5 {96, Mods::control | Mods::command};
const std::initializer_list<std::uint8_t> kModifierKeys = {XKey::control, XKey::super};
// The same two modifiers as a server mask. It must match the keys above, or the other client would
// hold a different combination from the one typed.
constexpr std::uint16_t kXControlSuper = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4;

// The center is one per process: every case starts from no shortcuts, no
// suspension and no borrowed Esc, in a settings folder of this test's own.
class HotkeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the folder exists until the process ends and the path in the environment
        // stays valid for every case.
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        // The recorder tests' fixture sets this variable and does not clear it, so it is removed
        // here.
        qunsetenv("APP_STORE");
    }

    // The connection is made last, so nothing the reset causes is counted as a triggered action.
    void SetUp() override
    {
        ASSERT_TRUE(m_keyboard.connected());
        m_center.setSuspended(false);
        for (RecAction action : RecAction::allCases)
            m_center.set(std::nullopt, action);
        m_center.releaseEscape();
        m_connection = QObject::connect(&m_center, &HotkeyCenter::actionTriggered,
            [this](RecAction action) { m_triggered.push_back(action); });
    }

    // The center outlives the fixture and the lambda holds this, so the connection must go with
    // the case.
    void TearDown() override { QObject::disconnect(m_connection); }

    // Serves events for 300 ms after the keys, which also gives an unwanted trigger time to show
    // up in the cases that expect none.
    void type(std::uint8_t keycode, std::initializer_list<std::uint8_t> modifiers)
    {
        m_keyboard.type(keycode, modifiers);
        processEventsFor(300);
    }

    // Reads the settings rather than the center, so a case can tell what was stored from what is
    // assigned.
    static QVariant stored(RecAction action)
    {
        return Store::defaults().value(QStringLiteral("hotkey.") + action.rawValue());
    }

    HotkeyCenter& m_center = HotkeyCenter::shared();
    XTestInput m_keyboard;
    std::vector<RecAction::Case> m_triggered;
    QMetaObject::Connection m_connection;
};

// Holds a combination the way another application would.
class OtherClientGrab {
public:
    OtherClientGrab(std::uint8_t keycode, std::uint16_t modifiers)
        : m_keycode(keycode)
        , m_modifiers(modifiers)
    {
        xcb_grab_key(m_client.connection(), false, m_client.root(), modifiers, keycode, XCB_GRAB_MODE_ASYNC,
            XCB_GRAB_MODE_ASYNC);
        // The request is only queued until now; syncing makes the server handle it before the
        // constructor returns, so a later claim by the center meets the grab.
        m_client.sync();
    }

    void release()
    {
        // An ungrab has to name the same key, modifiers and window as the grab it ends.
        xcb_ungrab_key(m_client.connection(), m_keycode, m_client.root(), m_modifiers);
        m_client.sync();
    }

private:
    XTestInput m_client;
    std::uint8_t m_keycode;
    std::uint16_t m_modifiers;
};

TEST_F(HotkeysTest, AssignedShortcutIsStoredAndTriggersItsActionOnce)
{
    m_center.set(kF12, RecAction::area);
    EXPECT_EQ(m_center.combos(), (std::map<RecAction, Combo> {{RecAction::area, kF12}}));
    EXPECT_TRUE(m_center.inUse().empty());
    // The number 9 is control and command combined.
    EXPECT_EQ(stored(RecAction::area).toByteArray(), QByteArray(R"({"keyCode":111,"mods":9})"));
    EXPECT_EQ(m_center.owner(kF12), RecAction::area);
    EXPECT_EQ(m_center.owner(kF5), std::nullopt);

    type(XKey::f12, kModifierKeys);
    EXPECT_EQ(m_triggered, std::vector<RecAction::Case> {RecAction::area});
}

TEST_F(HotkeysTest, ShortcutHeldByAnotherAppIsInUseWhenSetReturns)
{
    // Must be held before the shortcut is set, since the conflict comes from the center being
    // second.
    OtherClientGrab other(XKey::f5, kXControlSuper);
    int inUseNotices = 0;
    const auto notice
        = QObject::connect(&m_center, &HotkeyCenter::inUseChanged, [&inUseNotices] { ++inUseNotices; });
    m_center.set(kF5, RecAction::screen);
    // Disconnected at once, so the count covers set() alone and not the later registration.
    QObject::disconnect(notice);

    EXPECT_EQ(m_center.inUse(), std::set<RecAction> {RecAction::screen});
    // No events were served in between, so the notice came from within set().
    EXPECT_EQ(inUseNotices, 1);
    EXPECT_EQ(m_center.combos().at(RecAction::screen), kF5) << "the shortcut stays assigned";
    EXPECT_TRUE(stored(RecAction::screen).isValid()) << "and stored";
    type(XKey::f5, kModifierKeys);
    EXPECT_TRUE(m_triggered.empty());

    other.release();
    m_center.registerAll();
    EXPECT_TRUE(m_center.inUse().empty()) << "every registration tries again";
    type(XKey::f5, kModifierKeys);
    EXPECT_EQ(m_triggered, std::vector<RecAction::Case> {RecAction::screen});
}

TEST_F(HotkeysTest, ShortcutTheServerActsOnIsInUse)
{
    // Ctrl+Alt+F12 switches screens in the server's keymap; no application receives it.
    const Combo screenSwitch {111, Mods::control | Mods::option | Mods::command};
    // Super is held as well, and the combination still counts as in use.
    m_center.set(screenSwitch, RecAction::stop);
    EXPECT_EQ(m_center.inUse(), std::set<RecAction> {RecAction::stop});
    EXPECT_EQ(m_center.combos().at(RecAction::stop), screenSwitch);
}

TEST_F(HotkeysTest, SuspendedCenterClaimsNothingButEscStillWorks)
{
    OtherClientGrab other(XKey::f5, kXControlSuper);
    m_center.set(kF12, RecAction::screen);
    m_center.set(kF5, RecAction::stop);
    // The conflict has to exist first, or the empty set found during suspension would prove
    // nothing.
    ASSERT_EQ(m_center.inUse(), std::set<RecAction> {RecAction::stop});
    int escapes = 0;
    m_center.grabEscape([&escapes] { ++escapes; });

    m_center.setSuspended(true);
    // Registering while suspended drops the claims and the conflicts with them, but leaves the
    // borrowed Esc alone.
    m_center.registerAll();
    EXPECT_TRUE(m_center.inUse().empty());
    type(XKey::f12, kModifierKeys);
    EXPECT_TRUE(m_triggered.empty());
    type(XKey::esc, {});
    EXPECT_EQ(escapes, 1);

    m_center.setSuspended(false);
    // The shortcuts stayed assigned, so this claims F12 again and runs into the held F5 again.
    m_center.registerAll();
    EXPECT_EQ(m_center.inUse(), std::set<RecAction> {RecAction::stop});
    type(XKey::f12, kModifierKeys);
    EXPECT_EQ(m_triggered, std::vector<RecAction::Case> {RecAction::screen});
}

TEST_F(HotkeysTest, BorrowedEscRunsTheLatestActionUntilReleased)
{
    int first = 0;
    int second = 0;
    m_center.grabEscape([&first] { ++first; });
    m_center.grabEscape([&second] { ++second; });
    type(XKey::esc, {});
    EXPECT_EQ(first, 0) << "a second grab replaces the first one's action";
    EXPECT_EQ(second, 1);

    // One release is enough after two grabs: grabs replace each other and are not counted.
    m_center.releaseEscape();
    EXPECT_FALSE(m_center.escapeAction());
    type(XKey::esc, {});
    EXPECT_EQ(second, 1);
}

TEST_F(HotkeysTest, EscActionMayReleaseTheGrabItself)
{
    int escapes = 0;
    // The action removes itself while it is running, so the center has to keep it alive until it
    // returns.
    m_center.grabEscape([this, &escapes] {
        ++escapes;
        m_center.releaseEscape();
    });
    type(XKey::esc, {});
    type(XKey::esc, {});
    EXPECT_EQ(escapes, 1);
    EXPECT_FALSE(m_center.escapeAction());
}

TEST_F(HotkeysTest, EscHeldByAnotherAppStillKeepsTheAction)
{
    // A mask of 0 means Esc with no modifiers.
    OtherClientGrab other(XKey::esc, 0);
    int escapes = 0;
    m_center.grabEscape([&escapes] { ++escapes; });
    ASSERT_TRUE(m_center.escapeAction());
    type(XKey::esc, {});
    EXPECT_EQ(escapes, 0) << "the key goes to the other application";
    // Runs the action by its id without the keyboard, which shows that it was kept although the
    // key was taken.
    m_center.fire(HotkeyCenter::kEscapeId);
    EXPECT_EQ(escapes, 1);
}

TEST_F(HotkeysTest, FireTriggersOnlyKnownIds)
{
    // With four actions, 4 is the first id past the last one and 0xffffffff is the largest an id
    // can be; none of these triggers anything.
    for (quint32 id : {4u, 99u, 101u, 100u, 0xffffffffu})
        m_center.fire(id);
    EXPECT_TRUE(m_triggered.empty());
    for (quint32 id : {0u, 1u, 2u, 3u})
        m_center.fire(id);
    // An action's id is its place in this order: 0 for screen, 1 for area, 2 for window and 3 for
    // stop.
    EXPECT_EQ(m_triggered,
        (std::vector<RecAction::Case> {
            RecAction::screen, RecAction::area, RecAction::window, RecAction::stop}));
}

TEST_F(HotkeysTest, LoadTakesOnlyReadableStoredShortcuts)
{
    // Writes past the center, so load() can be given values that are malformed.
    const auto storeRaw = [](RecAction action, const QVariant& value) {
        Store::defaults().setValue(QStringLiteral("hotkey.") + action.rawValue(), value);
    };
    // Neither the order of the keys nor an extra one matters.
    storeRaw(RecAction::screen, QByteArray(R"({"mods":9,"keyCode":111,"note":"other keys are ignored"})"));
    // The key code is text instead of a number, so the whole shortcut is skipped.
    storeRaw(RecAction::area, QByteArray(R"({"keyCode":"F5","mods":9})"));
    // 65536 + 111 is no key; cut to 16 bits it would claim F12 while naming another key.
    storeRaw(RecAction::window, QByteArray(R"({"keyCode":65647,"mods":9})"));
    // The text would be a valid F5 shortcut, but it is stored as a string and not as bytes, and
    // load() does not take it.
    storeRaw(RecAction::stop, QString::fromLatin1(R"({"keyCode":96,"mods":9})"));

    m_center.load();
    EXPECT_EQ(m_center.combos(), (std::map<RecAction, Combo> {{RecAction::screen, kF12}}));
    EXPECT_TRUE(m_center.inUse().empty());
    EXPECT_EQ(stored(RecAction::area).toByteArray(), QByteArray(R"({"keyCode":"F5","mods":9})"))
        << "an unreadable value stays in the store";
    type(XKey::f12, kModifierKeys);
    EXPECT_EQ(m_triggered, std::vector<RecAction::Case> {RecAction::screen});
}

TEST_F(HotkeysTest, ClearingAnActionWithoutShortcutKeepsTheOthers)
{
    m_center.set(kF12, RecAction::window);
    // This action has nothing to clear; the shortcut of the other one must stay assigned, stored
    // and claimed.
    m_center.set(std::nullopt, RecAction::screen);
    EXPECT_EQ(m_center.combos().size(), 1u);
    EXPECT_TRUE(stored(RecAction::window).isValid());
    type(XKey::f12, kModifierKeys);
    EXPECT_EQ(m_triggered, std::vector<RecAction::Case> {RecAction::window});

    m_center.set(std::nullopt, RecAction::window);
    // Clearing also removes the stored value, so a later load() cannot bring the shortcut back.
    EXPECT_FALSE(stored(RecAction::window).isValid());
    type(XKey::f12, kModifierKeys);
    EXPECT_EQ(m_triggered.size(), 1u) << "a cleared shortcut no longer triggers";
}

} // namespace
