#pragma once

#include "app/recording/RecAction.h"
#include "app/recording/ScreenRecorder.h"
#include "kit/Combo.h"

#include <map>
#include <optional>
#include <QColor>
#include <QString>
#include <vector>

class QPalette;

// What the tray menu shows, as plain values: the recording header and the rows in order, each
// with its title, symbol, shortcut text and whether it can be chosen. Both the menu window and
// the tray's context menu are built from it.
namespace MenuModel {

enum class RowId {
    recordScreen,
    recordArea,
    recordWindow,
    editLast,
    openRecording,
    update,
    about,
    checkForUpdates,
    settings,
    quit,
};

struct Row {
    RowId id;
    QString title;
    QString symbol;
    QString shortcut; // empty: none
    bool enabled = true;
};

// A row, or a divider when none.
using Item = std::optional<Row>;

struct Header {
    bool paused = false;
    QString text; // "Recording 00:12", "Paused 00:12"
};

struct State {
    ScreenRecorder::Phase phase = ScreenRecorder::Phase::idle;
    double elapsed = 0;
    bool hasLast = false;
    std::map<RecAction, Combo> combos;
    std::optional<QString> pending;
    bool canCheck = false;
};

// Shown only while recording or paused.
std::optional<Header> header(ScreenRecorder::Phase phase, double elapsed);
std::vector<Item> items(const State& state);

// The in-app shortcuts of the Settings… and Quit rows, written as the record rows write theirs.
// Ctrl, not the Super key that global shortcuts use as command: desktops keep Super+Q and Super+,
// for themselves.
inline constexpr auto kSettingsShortcut = "Ctrl+,";
inline constexpr auto kQuitShortcut = "Ctrl+Q";

struct RowLook {
    QColor foreground;
    std::optional<QColor> background; // none: clear
    double opacity = 1;
};
// A hovered row is highlighted only when it can be chosen.
RowLook rowLook(bool hovered, bool enabled, const QPalette& palette);

} // namespace MenuModel
