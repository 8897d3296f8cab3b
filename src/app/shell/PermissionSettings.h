/*
 * Declares a page that maps each permission kind to the widgets showing it, all created in the
 * constructor and updated in place afterwards.
 */
#pragma once

#include "app/recording/Permissions.h"

#include <map>
#include <QWidget>

class QLabel;
class QPushButton;
class SymbolView;

// The Permissions page: whether screen recording, the microphone and the camera are possible
// now, with what each needs on this system.
class PermissionSettings : public QWidget {
    Q_OBJECT
public:
    // Symbol names, passed to SymbolView as Latin-1 text.
    static constexpr auto kOnSymbol = "checkmark.circle.fill";
    static constexpr auto kOffSymbol = "xmark.circle.fill";

    explicit PermissionSettings(Permissions& permissions, QWidget* parent = nullptr);

    // Like the two accessors below, throws std::out_of_range for a kind without a row. The page's
    // widget tree keeps ownership.
    QLabel* state(Permissions::Kind kind) const { return m_states.at(kind); }
    SymbolView* stateSymbol(Permissions::Kind kind) const { return m_symbols.at(kind); }
    QPushButton* openButton(Permissions::Kind kind) const { return m_open.at(kind); }

    static QString title(Permissions::Kind kind);
    static QString description(Permissions::Kind kind);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showHint(Permissions::Kind kind);

    // Held by reference, so it must outlive the page.
    Permissions& m_permissions;
    std::map<Permissions::Kind, QLabel*> m_states;
    std::map<Permissions::Kind, SymbolView*> m_symbols;
    std::map<Permissions::Kind, QPushButton*> m_open;
};
