#include "app/recording/Hotkeys.h"

#include "app/settings/Store.h"
#include "kit/KeyNames.h"
#include "platform/x11/KeyCodes.h"
#include "platform/x11/KeyGrabber.h"

#include <algorithm>
#include <QSettings>

namespace {

QString storeKey(RecAction action)
{
    return QStringLiteral("hotkey.") + action.rawValue();
}

} // namespace

HotkeyCenter& HotkeyCenter::shared()
{
    static auto* center = new HotkeyCenter;
    return *center;
}

HotkeyCenter::HotkeyCenter() = default;

void HotkeyCenter::load()
{
    for (RecAction action : RecAction::allCases) {
        const QVariant value = Store::defaults().value(storeKey(action));
        if (value.typeId() != QMetaType::QByteArray)
            continue;
        const QByteArray json = value.toByteArray();
        try {
            const Combo combo = Combo::decode(std::string_view(json.constData(), json.size()));
            // A key outside the key table would be claimed as one key and named as another.
            if (!x11::KeyCodes::xKeycode(combo.keyCode))
                continue;
            m_combos[action] = combo;
            emit combosChanged();
        } catch (const std::exception&) {
            // Left in the store as it is until the user assigns or clears the shortcut.
        }
    }
    registerAll();
}

void HotkeyCenter::registerAll()
{
    if (m_handler) {
        for (RecAction action : m_registered)
            m_handler->release(action.hotkeyId());
    }
    m_registered.clear();
    if (!m_inUse.empty()) {
        m_inUse.clear();
        emit inUseChanged();
    }
    if (m_suspended)
        return;
    installHandler();

    const std::vector<Combo> system = systemHotkeys();
    for (RecAction action : RecAction::allCases) {
        const auto it = m_combos.find(action);
        if (it == m_combos.end())
            continue;
        const Combo& combo = it->second;
        if (m_handler->grab(action.hotkeyId(), combo.keyCode, combo.mods.rawValue()))
            m_registered.push_back(action);
        else
            insertInUse(action);
        if (std::find(system.begin(), system.end(), combo) != system.end())
            insertInUse(action);
    }
}

void HotkeyCenter::set(const std::optional<Combo>& combo, RecAction action)
{
    if (combo) {
        m_combos[action] = *combo;
        Store::defaults().setValue(storeKey(action), QByteArray::fromStdString(combo->encode()));
    } else {
        m_combos.erase(action);
        Store::defaults().remove(storeKey(action));
    }
    emit combosChanged();
    registerAll();
}

std::optional<RecAction> HotkeyCenter::owner(const Combo& combo) const
{
    for (const auto& [action, assigned] : m_combos) {
        if (assigned == combo)
            return action;
    }
    return std::nullopt;
}

void HotkeyCenter::grabEscape(std::function<void()> action)
{
    releaseEscape();
    installHandler();
    m_escapeAction = std::move(action);
    m_escapeGrabbed = m_handler->grab(kEscapeId, KeyNames::escape, Mods().rawValue());
}

void HotkeyCenter::releaseEscape()
{
    if (m_escapeGrabbed)
        m_handler->release(kEscapeId);
    m_escapeGrabbed = false;
    m_escapeAction = nullptr;
}

void HotkeyCenter::fire(quint32 id)
{
    if (id == kEscapeId) {
        // A copy: the action may release the grab, which clears the stored one.
        if (const std::function<void()> action = m_escapeAction)
            action();
    } else if (id < RecAction::allCases.size()) {
        emit actionTriggered(RecAction::allCases[id]);
    }
}

std::vector<Combo> HotkeyCenter::systemHotkeys()
{
    // X11 keeps no list of the desktop's shortcuts: a key the desktop holds is
    // grabbed by it, so claiming it fails. What no grab reveals are the keys the
    // X server acts on itself (Ctrl+Alt+F1…F12 switch screens); they are the
    // system's shortcuts here.
    std::vector<Combo> combos;
    for (const x11::KeyboardLayout::KeyCombination& combination : x11::KeyboardLayout::serverShortcuts())
        combos.push_back({combination.keyCode, Mods(combination.modifierBits)});
    return combos;
}

void HotkeyCenter::installHandler()
{
    if (m_handler)
        return;
    m_handler = new x11::KeyGrabber(this);
    connect(m_handler, &x11::KeyGrabber::pressed, this, &HotkeyCenter::fire);
}

void HotkeyCenter::insertInUse(RecAction action)
{
    m_inUse.insert(action);
    emit inUseChanged();
}
