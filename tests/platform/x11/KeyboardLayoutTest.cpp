/*
 * Checks which character a virtual key types under the server's current layout, and which
 * combinations the server's keymap claims for itself. Every test sets a layout with setxkbmap,
 * which changes it for the whole server, and the fixture puts the earlier one back. The change
 * reaches this process with a delay, so every test then waits until the Y key answers as expected.
 * That key tells the layouts apart because German swaps Y and Z.
 */
#include "platform/x11/KeyboardLayout.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "platform/x11/XcbXkb.h"

using x11::KeyboardLayout::character;
using x11::KeyboardLayout::serverShortcuts;

namespace {

// Named after the US layout: these codes mean positions on the keyboard, so kY types "z" on a
// German one.
constexpr qint64 kY = 16;
constexpr qint64 kZ = 6;

QString runSetxkbmap(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), arguments);
    process.waitForFinished();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Changes the server's keyboard layout; the session's own layout comes back afterwards.
class KeyboardLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString query = runSetxkbmap({QStringLiteral("-query")});
        // Captures the text up to the next space, so a list such as "us,de" is kept whole.
        m_layout = QRegularExpression(QStringLiteral("layout:\\s*(\\S+)")).match(query).captured(1);
        // Stops the test body before it changes a layout whose name is not known.
        ASSERT_FALSE(m_layout.isEmpty()) << query.toStdString();
    }

    void TearDown() override
    {
        // The wait that follows lets the change arrive before the next test. Its result is
        // dropped, since a session layout whose Y key types something else merely runs into the
        // time limit.
        runSetxkbmap({QStringLiteral("-layout"), m_layout});
        (void)QTest::qWaitFor([] { return character(kY) == "y"; });
    }

    static void useLayout(const QString& layouts) { runSetxkbmap({QStringLiteral("-layout"), layouts}); }

private:
    QString m_layout;
};

TEST_F(KeyboardLayoutTest, KeysAnswerWhatTheyTypeWithoutModifiers)
{
    useLayout(QStringLiteral("us"));
    ASSERT_TRUE(QTest::qWaitFor([] { return character(kY) == "y"; }));
    const struct {
        qint64 keyCode;
        const char* text;
    } cases[] = {
        {0, "a"},
        {kZ, "z"},
        {18, "1"},
        {29, "0"},
        {27, "-"},
        {42, "\\"},
        {49, " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(character(c.keyCode), c.text) << c.keyCode;
}

TEST_F(KeyboardLayoutTest, KeysWithoutTextOrMappingAnswerNone)
{
    useLayout(QStringLiteral("us"));
    ASSERT_TRUE(QTest::qWaitFor([] { return character(kY) == "y"; }));
    // 122 F1 and 123 the left arrow type nothing; 52 and 65536 + 16 are no keys of the table.
    for (qint64 keyCode : {122, 123, 52, 65536 + 16, -1})
        EXPECT_EQ(character(keyCode), std::nullopt) << keyCode;
}

TEST_F(KeyboardLayoutTest, ChangedLayoutIsFollowed)
{
    useLayout(QStringLiteral("de"));
    // On a time-out the message shows the character still being answered, or "none".
    ASSERT_TRUE(QTest::qWaitFor([] { return character(kY) == "z"; })) << character(kY).value_or("none");
    EXPECT_EQ(character(kZ), "y");
    EXPECT_EQ(character(41), "ö") << "the semicolon key";
    // On the German layout the key left of 1 is the dead circumflex, which types nothing alone.
    EXPECT_EQ(character(50), std::nullopt);
}

TEST_F(KeyboardLayoutTest, ActiveGroupOfSeveralLayoutsIsFollowed)
{
    // Loads both layouts as groups of one keymap, us as group 0 and de as group 1. Switching
    // between them later changes the active group and not the keymap.
    useLayout(QStringLiteral("us,de"));
    ASSERT_TRUE(QTest::qWaitFor([] { return character(kY) == "y"; }));

    XTestInput keyboard;
    ASSERT_TRUE(keyboard.connected());
    // XKB requests are refused on a connection that has not announced the extension first, and
    // this connection is new. The reply has no use here beyond being freed.
    free(xcb_xkb_use_extension_reply(keyboard.connection(),
        xcb_xkb_use_extension(keyboard.connection(), XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    const auto lockGroup = [&keyboard](std::uint8_t group) {
        // The zero masks leave modifier locks and latches alone; the true flag makes the request
        // lock the given group.
        xcb_xkb_latch_lock_state(
            keyboard.connection(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, true, group, 0, false, 0);
        // Makes sure the server has switched. The code under test still hears of it later, hence
        // the waits after the calls.
        keyboard.sync();
    };
    lockGroup(1);
    EXPECT_TRUE(QTest::qWaitFor([] { return character(kY) == "z"; })) << "second layout active";
    lockGroup(0);
    EXPECT_TRUE(QTest::qWaitFor([] { return character(kY) == "y"; })) << "first layout active again";
}

TEST_F(KeyboardLayoutTest, ServerShortcutsAreTheScreenSwitches)
{
    useLayout(QStringLiteral("us"));
    ASSERT_TRUE(QTest::qWaitFor([] { return character(kY) == "y"; }));
    const std::vector<x11::KeyboardLayout::KeyCombination> combinations = serverShortcuts();
    // Compares the bits exactly, so a combination with an extra modifier counts as a different
    // one.
    const auto contains = [&combinations](qint64 keyCode, qint64 modifierBits) {
        return std::any_of(combinations.begin(), combinations.end(), [&](const auto& combination) {
            return combination.keyCode == keyCode && combination.modifierBits == modifierBits;
        });
    };
    // 122 F1, 111 F12 with control and option, with or without command (the key's type ignores it).
    EXPECT_TRUE(contains(122, 1 | 2));
    EXPECT_TRUE(contains(111, 1 | 2));
    EXPECT_TRUE(contains(111, 1 | 2 | 8));
    // Control and command with F12 must stay free, as the key grabber tests use that combination.
    EXPECT_FALSE(contains(111, 1 | 8));
    EXPECT_FALSE(contains(111, 0));
    EXPECT_FALSE(contains(0, 1 | 2)) << "letters are no server shortcuts";
}

} // namespace
