/*
 * Claims shortcuts as passive grabs on the root window and turns the key events they cause into
 * pressed signals. A claim is translated to an X keycode and modifier mask, requested once per
 * lock state, and recorded in m_grabs only when the server granted all of them. Qt's native event
 * filter then matches presses and releases against that list, where the held flag separates a new
 * press from auto-repeat. KeyGrabber itself just forwards to Private, which refuses each claim
 * when Qt has no X connection.
 */
#include "platform/x11/KeyGrabber.h"

#include "platform/x11/KeyCodes.h"
#include "platform/x11/QtConnection.h"
#include "platform/x11/Reply.h"
#include "platform/x11/XcbXkb.h"

#include <algorithm>
#include <array>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <vector>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace x11 {

namespace {

// The modifiers that tell shortcuts apart. Masking an event's state with them drops the locks and
// mouse buttons: Control with Caps Lock on is 0x06 and compares as 0x04, plain Control.
constexpr std::uint16_t kShortcutModifiers
    = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

// The modifier that Num Lock sets in this keyboard map (usually Mod2).
std::uint16_t numLockMask(xcb_connection_t* connection)
{
    const std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(connection));
    // A list allocated for the caller and ended by XCB_NO_SYMBOL, since several keys may carry Num
    // Lock; null when none does.
    const Reply<xcb_keycode_t> numLockKeys(xcb_key_symbols_get_keycode(symbols.get(), XKB_KEY_Num_Lock));
    const auto mapping
        = get(connection, xcb_get_modifier_mapping_reply, xcb_get_modifier_mapping(connection));
    if (!numLockKeys || !mapping)
        return XCB_MOD_MASK_2;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // The mapping has eight rows of perModifier keycodes, and the row number is the
            // modifier's bit number: a Num Lock key found in row 4 gives 1 << 4 = 16, which is
            // Mod2. Unused places in a row hold 0.
            const xcb_keycode_t key = keys[modifier * perModifier + i];
            if (key == 0)
                continue;
            for (const xcb_keycode_t* numLock = numLockKeys.get(); *numLock != XCB_NO_SYMBOL; ++numLock) {
                if (*numLock == key)
                    return static_cast<std::uint16_t>(1 << modifier);
            }
        }
    }
    return XCB_MOD_MASK_2;
}

} // namespace

// Holds the grabs and listens to Qt's X events for as long as its KeyGrabber lives.
class KeyGrabber::Private : public QAbstractNativeEventFilter {
public:
    explicit Private(KeyGrabber* owner)
        : m_owner(owner)
        , m_connection(qtConnection())
    {
        if (!m_connection)
            return;
        m_root = qtRootWindow();
        enableDetectableAutoRepeat();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~Private() override
    {
        if (!m_connection)
            return;
        // The application object may be gone before the grabber; then there is no filter left to
        // remove.
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
        for (const Grab& grab : m_grabs)
            ungrab(grab);
        // The connection is Qt's and stays open, so the grabs do not end by themselves, and the
        // ungrab requests wait in the output buffer until flushed.
        xcb_flush(m_connection);
    }

    bool grab(quint32 id, qint64 virtualKey, qint64 modifierBits)
    {
        // The old grab goes first, so that claiming the same combination again under its own id
        // does not count as taken. The id therefore has no grab at all when a later step fails.
        release(id);
        const std::optional<std::uint8_t> keycode = KeyCodes::xKeycode(virtualKey);
        if (!m_connection || !keycode)
            return false;
        const Grab grab {id, *keycode, KeyCodes::xModifiers(modifierBits), numLockMask(m_connection), false};
        // The server reports a conflict only with other clients, so a duplicate among our own
        // grabs has to be found here. This comes before any request, because undoing a duplicate
        // would also remove the grab that the other id relies on.
        const bool taken = std::any_of(m_grabs.begin(), m_grabs.end(), [&grab](const Grab& other) {
            return other.keycode == grab.keycode && other.modifiers == grab.modifiers;
        });
        if (taken)
            return false;

        // Not owner events: the key comes to the grab even while one of our own windows has the focus.
        std::array<xcb_void_cookie_t, 4> cookies {};
        const std::array<std::uint16_t, 4> locks = lockVariants(grab);
        for (std::size_t i = 0; i < locks.size(); ++i) {
            // All four requests go out before the first answer is awaited. The asynchronous modes
            // keep keyboard and pointer events flowing while the grab is active.
            cookies[i] = xcb_grab_key_checked(m_connection, false, m_root, grab.modifiers | locks[i],
                grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        }
        bool claimed = true;
        // The call stands left of && so that it runs for each cookie, even after one has failed.
        for (xcb_void_cookie_t cookie : cookies)
            claimed = succeeded(m_connection, cookie) && claimed;
        if (!claimed) {
            // Ungrabbing never touches another client's grab, so this undoes only ours.
            ungrab(grab);
            xcb_flush(m_connection);
            return false;
        }
        m_grabs.push_back(grab);
        return true;
    }

    void release(quint32 id)
    {
        const auto it
            = std::find_if(m_grabs.begin(), m_grabs.end(), [id](const Grab& grab) { return grab.id == id; });
        if (it == m_grabs.end())
            return;
        ungrab(*it);
        xcb_flush(m_connection);
        m_grabs.erase(it);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client with SendEvent; the rest is the
        // event type.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS)
            return keyPressed(*reinterpret_cast<const xcb_key_press_event_t*>(event));
        if (type == XCB_KEY_RELEASE)
            return keyReleased(*reinterpret_cast<const xcb_key_release_event_t*>(event));
        return false;
    }

private:
    struct Grab {
        quint32 id;
        std::uint8_t keycode;
        std::uint16_t modifiers;
        // Num Lock's mask at the time of the grab, kept so that ungrabbing names the same
        // combinations even if the keyboard map has changed since.
        std::uint16_t numLock;
        // Set by the first press and cleared by the release; presses in between are repeats.
        bool held;
    };

    // With detectable auto-repeat the server sends a held key as presses without
    // the fake releases in between, so a held shortcut can be told from pressing it again.
    void enableDetectableAutoRepeat()
    {
        const auto xkb = get(m_connection, xcb_xkb_use_extension_reply,
            xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION));
        if (!xkb || !xkb->supported)
            return;
        get(m_connection, xcb_xkb_per_client_flags_reply,
            xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD,
                XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0));
    }

    // A passive grab matches the modifier state exactly, locks included, so each lock state needs
    // its own grab. With Num Lock on Mod2 the extra masks are 0, 2, 16 and 18.
    static std::array<std::uint16_t, 4> lockVariants(const Grab& grab)
    {
        return {
            0, XCB_MOD_MASK_LOCK, grab.numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | grab.numLock)};
    }

    // Only queues the requests; the caller flushes.
    void ungrab(const Grab& grab) const
    {
        for (std::uint16_t lock : lockVariants(grab))
            xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | lock);
    }

    bool keyPressed(const xcb_key_press_event_t& event)
    {
        // Grabbed keys are reported on the root window, where nothing else of ours listens.
        if (event.event != m_root)
            return false;
        const std::uint16_t modifiers = event.state & kShortcutModifiers;
        const auto it = std::find_if(m_grabs.begin(), m_grabs.end(),
            [&](const Grab& grab) { return grab.keycode == event.detail && grab.modifiers == modifiers; });
        if (it == m_grabs.end())
            return false;
        // A repeat emits nothing but is still consumed below, so it does not reach Qt as an
        // ordinary key press.
        if (!it->held) {
            it->held = true;
            // The id is copied because a slot may grab or release, which changes m_grabs, before
            // or after this call runs. With the owner as context, the call is dropped if the owner
            // is destroyed first.
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner, id = it->id] { emit owner->pressed(id); }, Qt::QueuedConnection);
        }
        return true;
    }

    bool keyReleased(const xcb_key_release_event_t& event)
    {
        // The release may come to another window when the keyboard was grabbed in
        // between; it still ends the press, but only root events are ours to take.
        for (Grab& grab : m_grabs) {
            // Modifiers are not compared: when Control is let go before the key, the release no
            // longer carries it, and the shortcut would stay held and never fire again.
            if (grab.keycode == event.detail)
                grab.held = false;
        }
        return event.event == m_root
            && std::any_of(m_grabs.begin(), m_grabs.end(),
                [&event](const Grab& grab) { return grab.keycode == event.detail; });
    }

    KeyGrabber* m_owner;
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    std::vector<Grab> m_grabs;
};

KeyGrabber::KeyGrabber(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
}

// Defined here, where Private is complete, as unique_ptr needs to delete it.
KeyGrabber::~KeyGrabber() = default;

bool KeyGrabber::grab(quint32 id, qint64 virtualKey, qint64 modifierBits)
{
    return d->grab(id, virtualKey, modifierBits);
}

void KeyGrabber::release(quint32 id)
{
    d->release(id);
}

} // namespace x11
