/*
 * Builds a form with one row per recording action, symbol and title on the left and a
 * ShortcutRecorder on the right. After construction the page does nothing itself: each recorder
 * talks to the shared HotkeyCenter, which must outlive the page.
 */
#include "app/shell/ShortcutSettings.h"

#include "app/panels/SymbolView.h"
#include "app/recording/Hotkeys.h"
#include "app/shell/SettingsForm.h"
#include "app/shell/ShortcutRecorder.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ShortcutSettings::ShortcutSettings(HotkeyCenter& center, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    layout->addWidget(form);
    QFormLayout* section = form->addSection();
    for (RecAction action : RecAction::allCases) {
        // Created without a parent; addRow() below puts it into the form, whose widgets own it.
        // m_fields only points to it.
        auto* field = new ShortcutRecorder(action, center);
        m_fields.push_back(field);
        auto* label = new QWidget;
        auto* labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(6);
        labelRow->addWidget(new SymbolView(action.symbol(), 14, std::nullopt));
        labelRow->addWidget(SettingsForm::rowLabel(action.title(), nullptr), 1);
        section->addRow(label, field);
    }
    form->addFooter(QStringLiteral("Press a record shortcut again while recording to stop. Esc cancels a "
                                   "shortcut field, Delete clears it."));
}
