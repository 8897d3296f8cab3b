#pragma once

#include "app/recording/RecAction.h"
#include "kit/Combo.h"
#include "platform/x11/KeyboardLayout.h"

#include <functional>
#include <map>
#include <optional>
#include <QObject>
#include <set>
#include <vector>

namespace x11 {
class KeyGrabber;
}

// Which character a key types in the current layout, for the labels of shortcuts.
namespace KeyboardLayout = x11::KeyboardLayout;

// The system-wide shortcuts of the four recording commands, kept in the options
// store, and the Esc key lent to the picker and the countdown while they are on
// screen. Main thread only.
class HotkeyCenter : public QObject {
    Q_OBJECT
public:
    // The borrowed Esc key's hot-key id; 0 to 3 are the actions (RecAction::hotkeyId).
    static constexpr quint32 kEscapeId = 100;

    // Made on first use and kept for the life of the process.
    static HotkeyCenter& shared();

    // Observed (combosChanged): the assigned shortcuts.
    const std::map<RecAction, Combo>& combos() const { return m_combos; }
    // Observed (inUseChanged): actions whose shortcut could not be claimed.
    const std::set<RecAction>& inUse() const { return m_inUse; }

    // While suspended, registerAll() claims nothing; the shortcut field sets it
    // and then calls registerAll().
    bool suspended() const { return m_suspended; }
    void setSuspended(bool suspended) { m_suspended = suspended; }

    // Reads the stored shortcuts and registers them; once at start-up.
    void load();
    // Releases every action shortcut and claims the assigned ones again, unless
    // suspended. When it returns, inUse says which could not be claimed.
    void registerAll();
    // Assigns (or with none clears) an action's shortcut, stores it and registers.
    void set(const std::optional<Combo>& combo, RecAction action);
    std::optional<RecAction> owner(const Combo& combo) const;

    // Claims Esc for the action until releaseEscape(), replacing an earlier grab.
    // The action is kept even when Esc cannot be claimed.
    void grabEscape(std::function<void()> action);
    void releaseEscape();
    const std::function<void()>& escapeAction() const { return m_escapeAction; }

    // What a hot key with this id does: Esc runs escapeAction, 0 to 3 trigger
    // their action, other ids nothing.
    void fire(quint32 id);

signals:
    void combosChanged();
    void inUseChanged();
    // A record shortcut was pressed; the recorder runs the action's command.
    void actionTriggered(RecAction action);

private:
    HotkeyCenter();

    // The system's own shortcuts; a shortcut equal to one of them is in use.
    static std::vector<Combo> systemHotkeys();
    void installHandler();
    void insertInUse(RecAction action);

    std::map<RecAction, Combo> m_combos;
    std::set<RecAction> m_inUse;
    std::vector<RecAction> m_registered;
    bool m_escapeGrabbed = false;
    std::function<void()> m_escapeAction;
    x11::KeyGrabber* m_handler = nullptr;
    bool m_suspended = false;
};
