/*
 * Turns one key press into an action's global shortcut, with the HotkeyCenter holding the result.
 * A click calls start(), which suspends the center and installs an event filter on the whole
 * application; the filter hands each key press to record(), which ignores it, refuses it with a
 * note, or calls stop() and then set(). The fields share gListening, so a new listener can end the
 * previous one. start() and stop() must stay paired, since stop() removes the filter and lifts the
 * suspension. The center's signals and each change of state lead to refresh(), which redraws
 * everything from current values.
 */
#include "app/shell/ShortcutRecorder.h"

#include "app/panels/SymbolIcon.h"
#include "app/panels/Tint.h"
#include "app/recording/Hotkeys.h"
#include "app/shell/SettingsForm.h"
#include "app/shell/ShortcutText.h"
#include "kit/KeyNames.h"
#include "platform/x11/KeyCodes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The keys ShortcutText shows as "Backspace" (51) and "Delete" (117); pressed without a modifier,
// either one clears the shortcut.
constexpr std::int64_t kDelete = 51;
constexpr std::int64_t kForwardDelete = 117;

// The field that listens now, if any.
QPointer<ShortcutRecorder> gListening;

} // namespace

ShortcutRecorder::ShortcutRecorder(RecAction action, HotkeyCenter& center, QWidget* parent)
    : QWidget(parent)
    , m_action(action)
    , m_center(center)
    , m_field(new QPushButton(this))
    , m_clear(new QToolButton(this))
    , m_noteLabel(SettingsForm::caption(this, false))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    m_field->setMinimumWidth(120);
    m_field->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_field);
    m_clear->setIcon(SymbolIcon::make(QStringLiteral("xmark.circle.fill"), Tint::Role::secondary));
    m_clear->setText(QStringLiteral("Clear"));
    m_clear->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_clear);
    layout->addLayout(row);
    m_noteLabel->setAlignment(Qt::AlignRight);
    layout->addWidget(m_noteLabel);

    // The same button starts and cancels: mouse events pass through the filter, so a second click
    // still arrives while keys are being caught.
    connect(m_field, &QPushButton::clicked, this, [this] { m_recording ? stop() : start(); });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_center.set(std::nullopt, m_action); });
    connect(&m_center, &HotkeyCenter::combosChanged, this, &ShortcutRecorder::refresh);
    connect(&m_center, &HotkeyCenter::inUseChanged, this, &ShortcutRecorder::refresh);
    refresh();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // The child widgets still exist here, as QWidget deletes them after this body, so the
    // refresh() inside stop() may use them. The center must still be alive too.
    stop();
}

void ShortcutRecorder::start()
{
    // Two fields listening at once would let the first one to stop switch the global
    // shortcuts back on under the second.
    if (gListening && gListening != this)
        gListening->stop();
    gListening = this;
    m_note.reset();
    m_recording = true;
    // The suspension is set before registerAll(), so that the registration runs with the new
    // state; stop() keeps the same order.
    m_center.setSuspended(true);
    m_center.registerAll();
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
    refresh();
}

// May be called at any time, also on an idle field. Each part checks its own flag: without the
// m_recording test, hiding an idle field would lift the suspension while another field listens.
void ShortcutRecorder::stop()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    if (gListening == this)
        gListening = nullptr;
    if (m_recording) {
        m_recording = false;
        m_center.setSuspended(false);
        m_center.registerAll();
    }
    refresh();
}

// A filter on qApp sees events before their receivers, whichever object they are for. Returning
// true ends the delivery, so a caught key does nothing else in the program; other events pass
// untouched.
bool ShortcutRecorder::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so that no in-app shortcut (Ctrl+Q…) acts on the key first.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        record(key->nativeScanCode(), key->nativeModifiers());
        return true;
    }
    default:
        return false;
    }
}

// Ends listening only on a cleared, cancelled or accepted key. A refused key leaves a note and the
// field goes on listening, so the user can try again at once.
void ShortcutRecorder::record(quint32 nativeKeycode, quint32 nativeModifiers)
{
    const std::optional<std::int64_t> keyCode = x11::KeyCodes::virtualKey(nativeKeycode);
    // A modifier key on its own, or a key with no place in the table: keep listening.
    if (!keyCode)
        return;
    const Mods mods(x11::KeyCodes::modifierBits(static_cast<std::uint16_t>(nativeModifiers)));
    // Bits other than these four are dropped, so they can neither make a bare key look modified
    // nor become part of the stored combo.
    const Mods named = mods & (Mods::control | Mods::option | Mods::shift | Mods::command);
    // Delete and Esc have their special meaning only when bare; with a modifier they go on to the
    // checks below like other keys.
    if (named.isEmpty()) {
        if (*keyCode == kDelete || *keyCode == kForwardDelete) {
            stop();
            m_center.set(std::nullopt, m_action);
            return;
        }
        if (*keyCode == KeyNames::escape) {
            stop();
            return;
        }
    }
    // A function key may stand alone; other keys need modifiers that isShortcut() accepts.
    if (!named.isShortcut() && !KeyNames::functionKeys().contains(*keyCode)) {
        m_note = QString::fromUtf8(kNeedsModifier);
        refresh();
        return;
    }
    const Combo combo {*keyCode, named};
    const std::optional<RecAction> owner = m_center.owner(combo);
    // A combo this action already owns is no conflict, so recording the same shortcut again
    // succeeds. stop() comes first, so the suspension is over when the center gets the new combo.
    if (!owner || *owner == m_action) {
        stop();
        m_center.set(combo, m_action);
        return;
    }
    m_note = QStringLiteral("Used by “") + owner->title() + QStringLiteral("”");
    refresh();
}

void ShortcutRecorder::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden field that went on listening would keep swallowing every key press in the program.
    stop();
}

void ShortcutRecorder::refresh()
{
    const auto combo = m_center.combos().find(m_action);
    const bool hasCombo = combo != m_center.combos().end();
    if (m_recording)
        m_field->setText(QStringLiteral("Type Shortcut…"));
    else if (hasCombo)
        m_field->setText(ShortcutText::shown(combo->second));
    else
        m_field->setText(QStringLiteral("Record Shortcut"));
    m_clear->setVisible(hasCombo && !m_recording);

    // A note from recording takes precedence over the in-use warning. With neither, the label
    // keeps its old text and is only hidden.
    if (m_note) {
        m_noteLabel->setText(*m_note);
        Tint::apply(m_noteLabel, Tint::Role::secondary);
    } else if (m_center.inUse().contains(m_action)) {
        m_noteLabel->setText(QString::fromUtf8(kInUse));
        Tint::apply(m_noteLabel, Tint::Role::red);
    }
    m_noteLabel->setVisible(m_note || m_center.inUse().contains(m_action));
}
