/*
 * Builds one row per permission kind and keeps its state label and symbol in step with
 * Permissions. The constructor creates the widgets and files them by kind; refresh() then reads
 * the granted state of each and restyles them. Showing the page asks Permissions to refresh, and
 * its grantedChanged signal brings any change back to refresh(). The button of a row only opens a
 * hint.
 */
#include "app/shell/PermissionSettings.h"

#include "app/panels/SymbolView.h"
#include "app/panels/Tint.h"
#include "app/shell/SettingsForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The wording for one kind, stored as UTF-8 text that title() and description() convert.
struct Row {
    const char* title;
    const char* description;
};

// In the order of Permissions::Kind.
constexpr std::array<Row, 3> kRows {{
    {"Screen Recording", "Needed for every recording."},
    {"Microphone", "Records your voice when the microphone is on."},
    {"Camera", "Shows the camera bubble when the camera is on."},
}};

} // namespace

PermissionSettings::PermissionSettings(Permissions& permissions, QWidget* parent)
    : QWidget(parent)
    , m_permissions(permissions)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    layout->addWidget(form);
    QFormLayout* section = form->addSection();
    for (Permissions::Kind kind : Permissions::allKinds) {
        // One row across the form: the title with the whole description under it, then the state
        // and the button. In the form's label column a wrapped description gets one line's height.
        auto* row = new QWidget;
        auto* content = new QHBoxLayout(row);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(8);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(SettingsForm::rowLabel(title(kind), row));
        QLabel* detail = SettingsForm::rowLabel(description(kind), row);
        SettingsForm::setSecondary(detail);
        text->addWidget(detail);
        // The stretch of 1 gives spare width to the text, which keeps the states and buttons at
        // the right edge.
        content->addLayout(text, 1);
        auto* stateRow = new QHBoxLayout;
        stateRow->setSpacing(4);
        // The off symbol is only a start value; refresh() at the end of the constructor sets the
        // real one.
        auto* symbol = new SymbolView(QString::fromLatin1(kOffSymbol), 14, Tint::Role::secondary);
        auto* state = new QLabel;
        state->setTextFormat(Qt::PlainText);
        stateRow->addWidget(symbol);
        stateRow->addWidget(state);
        auto* open = new QPushButton(QStringLiteral("Open…"));
        content->addLayout(stateRow);
        content->addWidget(open);
        section->addRow(row);
        m_states[kind] = state;
        m_symbols[kind] = symbol;
        m_open[kind] = open;
        // Captures the kind by value, so each button keeps the kind of its own row.
        connect(open, &QPushButton::clicked, this, [this, kind] { showHint(kind); });
    }
    form->addFooter(QStringLiteral("Quillcast uses the microphone and camera only when you turn them on."));
    connect(&m_permissions, &Permissions::grantedChanged, this, &PermissionSettings::refresh);
    refresh();
}

// The kind's number is the index into kRows, without a range check: a new kind needs its entry
// there, at the same position.
QString PermissionSettings::title(Permissions::Kind kind)
{
    return QString::fromUtf8(kRows[static_cast<std::size_t>(kind)].title);
}

QString PermissionSettings::description(Permissions::Kind kind)
{
    return QString::fromUtf8(kRows[static_cast<std::size_t>(kind)].description);
}

// Updates no label itself. A change reaches the labels through grantedChanged.
void PermissionSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_permissions.refresh();
}

// Relies on the constructor having filled both maps for every kind in allKinds; at() throws for a
// kind that is not there.
void PermissionSettings::refresh()
{
    for (Permissions::Kind kind : Permissions::allKinds) {
        QLabel* state = m_states.at(kind);
        const bool on = m_permissions.isGranted(kind);
        const Tint::Role role = on ? Tint::Role::green : Tint::Role::secondary;
        state->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
        Tint::apply(state, role);
        m_symbols.at(kind)->setSymbol(QString::fromLatin1(on ? kOnSymbol : kOffSymbol), role);
    }
}

void PermissionSettings::showHint(Permissions::Kind kind)
{
    // No system settings pane exists for these on Linux: the button says what the system needs.
    auto* box = new QMessageBox(
        QMessageBox::Information, title(kind), Permissions::hint(kind), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
