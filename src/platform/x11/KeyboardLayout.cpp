/*
 * Tells which text a key types in the active layout and which combinations the X server acts on
 * itself. Both questions go to one shared CoreKeyboard, which loads the keymap on demand and tries
 * keys out in a temporary xkb_state, so the real keyboard state is never touched. Its event filter
 * drops the keymap when the map changes and keeps m_group at the active layout, which each
 * temporary state is then given.
 */
#include "platform/x11/KeyboardLayout.h"

#include "platform/x11/KeyCodes.h"
#include "platform/x11/QtConnection.h"
#include "platform/x11/XcbXkb.h"

#include <array>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <string>
#include <xkbcommon/xkbcommon-x11.h>

namespace x11 {
namespace KeyboardLayout {

namespace {

// Keysyms whose keymap action the server carries out itself.
bool isServerAction(xkb_keysym_t keysym)
{
    // The keysyms of each range are numbered consecutively, so the second also covers those
    // between its ends, such as XF86ClearGrab.
    return (keysym >= XKB_KEY_XF86Switch_VT_1 && keysym <= XKB_KEY_XF86Switch_VT_12)
        || (keysym >= XKB_KEY_XF86Ungrab && keysym <= XKB_KEY_XF86LogGrabInfo)
        || keysym == XKB_KEY_Terminate_Server;
}

struct XkbDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// The core keyboard's keymap, fetched once and fetched again after the server
// reports a new keyboard or map (e.g. setxkbmap); the active layout (XKB group)
// follows the state notices. Qt's connection is already subscribed to these.
class CoreKeyboard : public QAbstractNativeEventFilter {
public:
    // Made on first use and kept for the life of the process.
    static CoreKeyboard& shared()
    {
        // Never deleted, so no destructor runs at exit, when the application that holds the filter
        // may already be gone.
        static auto* keyboard = new CoreKeyboard;
        return *keyboard;
    }

    std::optional<std::string> character(xkb_keycode_t keycode)
    {
        if (!loadKeymap())
            return std::nullopt;
        const std::unique_ptr<xkb_state, XkbDeleter> state(xkb_state_new(m_keymap.get()));
        if (!state)
            return std::nullopt;
        // No modifiers or locks are set, only the layout, so the result is the key's plain
        // character: "a" rather than "A" on a US layout.
        xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, m_group);
        // The first call only measures, without the terminator. For "é" it returns 2, so the
        // buffer gets 3 bytes and is cut back to 2 after the second call. Keys that type nothing
        // give 0.
        const int length = xkb_state_key_get_utf8(state.get(), keycode, nullptr, 0);
        if (length <= 0)
            return std::nullopt;
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        xkb_state_key_get_utf8(state.get(), keycode, text.data(), text.size());
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

    std::vector<KeyCombination> serverShortcuts()
    {
        std::vector<KeyCombination> combinations;
        if (!loadKeymap())
            return combinations;
        const std::unique_ptr<xkb_state, XkbDeleter> state(xkb_state_new(m_keymap.get()));
        if (!state)
            return combinations;
        // The modifier bits control 1, option 2, shift 4, command 8 as XKB's real modifiers.
        const std::array<const char*, 4> names {
            XKB_MOD_NAME_CTRL, XKB_MOD_NAME_ALT, XKB_MOD_NAME_SHIFT, "Mod4"};
        // Tries all sixteen modifier sets on each key in the table. Bits 9, control and command,
        // become Control (0x04) and Mod4 (0x40), so the mask is 0x44. With a usual keymap,
        // Ctrl+Alt+F1 is found as virtual key 122 with bits 3.
        for (qint64 bits = 0; bits < 16; ++bits) {
            xkb_mod_mask_t mask = 0;
            for (std::size_t i = 0; i < names.size(); ++i) {
                const xkb_mod_index_t index = xkb_keymap_mod_get_index(m_keymap.get(), names[i]);
                if ((bits & (1 << i)) && index != XKB_MOD_INVALID)
                    mask |= 1u << index;
            }
            // Replaces the whole modifier state, so nothing remains from the previous round.
            xkb_state_update_mask(state.get(), mask, 0, 0, 0, 0, m_group);
            for (const KeyCodes::Pair& pair : KeyCodes::table()) {
                // A key with no keysym, or with several at once, yields XKB_KEY_NoSymbol here,
                // which is not a server action.
                if (isServerAction(xkb_state_key_get_one_sym(state.get(), pair.xKeycode)))
                    combinations.push_back({pair.virtualKey, bits});
            }
        }
        return combinations;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != m_xkbEvent)
            return false;
        // Every XKB event has the same event code; its second byte tells which it is.
        switch (event->pad0) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
            // Only dropped here; the next query loads the new map, so a burst of notices costs at
            // most one reload.
            m_keymap.reset();
            break;
        case XCB_XKB_STATE_NOTIFY: {
            const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
            // Other keyboards report their own layout, which must not replace the core keyboard's.
            if (state->deviceID == m_device)
                m_group = state->group;
            break;
        }
        default:
            break;
        }
        // Qt needs these events as well, so none is consumed.
        return false;
    }

private:
    CoreKeyboard()
        : m_connection(qtConnection())
    {
        // On failure m_context stays null, which makes loadKeymap() fail and both queries come
        // back empty. Otherwise m_xkbEvent receives the event code the server assigned to XKB,
        // which the filter compares with.
        if (!m_connection
            || !xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                &m_xkbEvent, nullptr))
            return;
        m_context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool loadKeymap()
    {
        if (m_keymap)
            return true;
        if (!m_context)
            return false;
        // Asked again on each load, since a new keyboard may have another id.
        m_device = xkb_x11_get_core_keyboard_device_id(m_connection);
        if (m_device < 0)
            return false;
        m_keymap.reset(xkb_x11_keymap_new_from_device(
            m_context.get(), m_connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!m_keymap)
            return false;
        // State notices tell only of changes, so the layout active right now has to be read from
        // the server. If that fails, the first layout, 0, is assumed.
        const std::unique_ptr<xkb_state, XkbDeleter> state(
            xkb_x11_state_new_from_device(m_keymap.get(), m_connection, m_device));
        m_group = state ? xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
        return true;
    }

    xcb_connection_t* m_connection;
    std::uint8_t m_xkbEvent = 0;
    std::int32_t m_device = -1;
    std::unique_ptr<xkb_context, XkbDeleter> m_context;
    std::unique_ptr<xkb_keymap, XkbDeleter> m_keymap;
    xkb_layout_index_t m_group = 0;
};

} // namespace

std::optional<std::string> character(qint64 keyCode)
{
    // A key outside the KeyCodes table has no X keycode and thus no character.
    const std::optional<std::uint8_t> keycode = KeyCodes::xKeycode(keyCode);
    if (!keycode)
        return std::nullopt;
    return CoreKeyboard::shared().character(*keycode);
}

std::vector<KeyCombination> serverShortcuts()
{
    return CoreKeyboard::shared().serverShortcuts();
}

} // namespace KeyboardLayout
} // namespace x11
