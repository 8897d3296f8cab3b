/*
 * Runs a KeyGrabber against a live X server: a separate connection types keys through XTest, and a
 * signal spy records what the grabber reports. A test grabs a combination under an id, types it,
 * lets the event loop run and then compares the number of signals, and in some tests the id they
 * carry. Further connections act as rival clients that hold or claim the same keys.
 */
#include "platform/x11/KeyGrabber.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace x11;

namespace {

// Ctrl+Super+F12 and Ctrl+Super+F5: nothing else in the test session claims them. (The
// server's keymap turns Ctrl+Alt+F1…F12 into screen switches, which no client receives.)
constexpr qint64 kF12 = 111;
// Virtual key codes and X keycodes are easily mixed up here: 96 is F5 for grab(), but the X
// keycode of F12 in XKey. grab() takes the k constants, while typing and raw xcb calls take the
// XKey ones.
constexpr qint64 kF5 = 96;
// Control is bit 1 and command is bit 8; together they stand for the same X mask as
// kXControlSuper, 0x04 | 0x40 = 0x44.
constexpr qint64 kControlCommand = 1 | 8;
constexpr std::uint16_t kXControlSuper = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4;
const std::initializer_list<std::uint8_t> kModifierKeys = {XKey::control, XKey::super};

class KeyGrabberTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test types into a broken
    // connection.
    void SetUp() override { ASSERT_TRUE(m_keyboard.connected()); }

    // Types the combination and gives the press time to arrive; the number of presses seen.
    qsizetype typeAndCount(std::uint8_t keycode, std::initializer_list<std::uint8_t> modifiers)
    {
        m_keyboard.type(keycode, modifiers);
        // type() returns once the server has handled the keys, but the signal still needs this
        // process's event loop. When zero presses are expected, this is also how long a stray one
        // has to show up.
        processEventsFor(300);
        // The spy is not cleared between calls, so the count covers the whole test: after one
        // press that fired, a press that does nothing still returns 1.
        return m_pressed.count();
    }

    XTestInput m_keyboard;
    KeyGrabber m_grabber;
    // Must stay below m_grabber: members are built in order of declaration, and the spy connects
    // to the grabber when it is built.
    QSignalSpy m_pressed {&m_grabber, &KeyGrabber::pressed};
};

TEST_F(KeyGrabberTest, PressedCombinationFiresOnceWithItsId)
{
    ASSERT_TRUE(m_grabber.grab(7, kF12, kControlCommand));
    EXPECT_EQ(typeAndCount(XKey::f12, kModifierKeys), 1);
    EXPECT_EQ(m_pressed.at(0).at(0).toUInt(), 7u);
    EXPECT_EQ(typeAndCount(XKey::f12, kModifierKeys), 2) << "a second press fires again";
}

TEST_F(KeyGrabberTest, OtherModifiersDoNotFire)
{
    ASSERT_TRUE(m_grabber.grab(7, kF12, kControlCommand));
    EXPECT_EQ(typeAndCount(XKey::f12, {}), 0);
    EXPECT_EQ(typeAndCount(XKey::f12, {XKey::control}), 0);
    EXPECT_EQ(typeAndCount(XKey::f12, {XKey::super}), 0);
    // One modifier too many must fail just like one too few; the match is exact.
    EXPECT_EQ(typeAndCount(XKey::f12, {XKey::control, XKey::super, XKey::shift}), 0);
}

TEST_F(KeyGrabberTest, CapsLockAndNumLockDoNotStopTheShortcut)
{
    ASSERT_TRUE(m_grabber.grab(7, kF12, kControlCommand));
    qsizetype expected = 0;
    for (std::uint8_t lock : {XKey::capsLock, XKey::numLock}) {
        // The first tap switches the lock on and the tap at the end of the loop switches it off,
        // so the two locks are tested one at a time and neither stays on for later tests.
        m_keyboard.type(lock);
        EXPECT_EQ(typeAndCount(XKey::f12, kModifierKeys), ++expected) << "lock key " << int(lock);
        m_keyboard.type(lock);
    }
}

TEST_F(KeyGrabberTest, HeldKeyFiresOnceUntilReleased)
{
    ASSERT_TRUE(m_grabber.grab(7, kF12, kControlCommand));
    for (std::uint8_t modifier : kModifierKeys)
        m_keyboard.press(modifier);
    // Pressed without type(), which would release the key at once and leave nothing for
    // auto-repeat to act on.
    m_keyboard.press(XKey::f12);
    m_keyboard.sync();
    // Past the server's auto-repeat delay (660 ms), then a few repeats (every 40 ms).
    processEventsFor(900);
    EXPECT_EQ(m_pressed.count(), 1);
    m_keyboard.release(XKey::f12);
    m_keyboard.press(XKey::f12);
    m_keyboard.release(XKey::f12);
    for (std::uint8_t modifier : kModifierKeys)
        m_keyboard.release(modifier);
    m_keyboard.sync();
    processEventsFor(300);
    EXPECT_EQ(m_pressed.count(), 2) << "a press after the release fires again";
}

TEST_F(KeyGrabberTest, CombinationHeldByAnotherClientIsRefusedAtOnce)
{
    XTestInput other;
    ASSERT_TRUE(other.connected());
    xcb_grab_key(other.connection(), false, other.root(), kXControlSuper, XKey::f5, XCB_GRAB_MODE_ASYNC,
        XCB_GRAB_MODE_ASYNC);
    // Requests on two connections have no fixed order between them. Waiting here makes sure the
    // rival grab is in place before the grabber tries.
    other.sync();

    EXPECT_FALSE(m_grabber.grab(7, kF5, kControlCommand));
    EXPECT_TRUE(m_grabber.grab(8, kF12, kControlCommand)) << "other combinations are unaffected";

    xcb_ungrab_key(other.connection(), XKey::f5, other.root(), kXControlSuper);
    other.sync();
    EXPECT_TRUE(m_grabber.grab(7, kF5, kControlCommand)) << "a later attempt claims the freed key";
}

TEST_F(KeyGrabberTest, RefusedGrabLeavesNoPartOfItBehind)
{
    // The other client holds only the Caps Lock variant, so the plain one was ours for a moment.
    XTestInput other;
    ASSERT_TRUE(other.connected());
    // X treats a grab with the Lock bit as a different combination from the one without it, so
    // this blocks one variant and leaves the plain one free.
    xcb_grab_key(other.connection(), false, other.root(), kXControlSuper | XCB_MOD_MASK_LOCK, XKey::f5,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    other.sync();
    EXPECT_FALSE(m_grabber.grab(7, kF5, kControlCommand));
    // Typed with Caps Lock off, this matches the plain variant, which would fire here if it had
    // been kept.
    EXPECT_EQ(typeAndCount(XKey::f5, kModifierKeys), 0);

    // Nobody else can take it either if a stale variant were still ours.
    XTestInput third;
    // The checked form keeps an error for xcb_request_check instead of putting it in the event
    // queue. X refuses a key that another client has grabbed.
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(third.connection(), false, third.root(),
        kXControlSuper, XKey::f5, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Null means the grab succeeded. An error is heap memory owned by the caller, and free accepts
    // null as well.
    xcb_generic_error_t* error = xcb_request_check(third.connection(), cookie);
    EXPECT_EQ(error, nullptr);
    std::free(error);
}

TEST_F(KeyGrabberTest, ReleasedOrReplacedGrabNoLongerFires)
{
    ASSERT_TRUE(m_grabber.grab(7, kF12, kControlCommand));
    m_grabber.release(7);
    EXPECT_EQ(typeAndCount(XKey::f12, kModifierKeys), 0);

    ASSERT_TRUE(m_grabber.grab(7, kF12, kControlCommand));
    // Same id with another key: the new grab takes the place of the first instead of adding to it.
    ASSERT_TRUE(m_grabber.grab(7, kF5, kControlCommand));
    EXPECT_EQ(typeAndCount(XKey::f12, kModifierKeys), 0) << "the id's earlier key was released";
    EXPECT_EQ(typeAndCount(XKey::f5, kModifierKeys), 1);
}

TEST_F(KeyGrabberTest, SameCombinationUnderTwoIdsIsRefused)
{
    ASSERT_TRUE(m_grabber.grab(1, kF12, kControlCommand));
    EXPECT_FALSE(m_grabber.grab(2, kF12, kControlCommand));
    EXPECT_EQ(typeAndCount(XKey::f12, kModifierKeys), 1);
    EXPECT_EQ(m_pressed.at(0).at(0).toUInt(), 1u);
}

TEST_F(KeyGrabberTest, KeyWithoutXKeycodeIsRefused)
{
    EXPECT_FALSE(m_grabber.grab(1, 52, kControlCommand));
    // Cut to 16 bits this would be 111, plain F12, so the code must not be narrowed before the
    // lookup.
    EXPECT_FALSE(m_grabber.grab(1, 65536 + kF12, kControlCommand));
}

TEST_F(KeyGrabberTest, PlainEscGrabFires)
{
    ASSERT_TRUE(m_grabber.grab(100, 53, 0));
    EXPECT_EQ(typeAndCount(XKey::esc, {}), 1);
    EXPECT_EQ(m_pressed.at(0).at(0).toUInt(), 100u);
}

} // namespace
