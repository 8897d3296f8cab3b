/*
 * Works out what the tray menu shows as plain values: the header text, the rows in order and the
 * colours of a row. Nothing is kept between calls, so a change in the recorder or the updater
 * shows only once the functions are called again with new arguments.
 */
#include "app/shell/MenuModel.h"

#include "app/shell/ShortcutText.h"
#include "kit/Clock.h"

#include <QPalette>

namespace MenuModel {

std::optional<Header> header(ScreenRecorder::Phase phase, double elapsed)
{
    using Phase = ScreenRecorder::Phase;
    // In every other phase there is no header, and elapsed is ignored.
    if (phase != Phase::recording && phase != Phase::paused)
        return std::nullopt;
    const bool paused = phase == Phase::paused;
    return Header {paused,
        (paused ? QStringLiteral("Paused ") : QStringLiteral("Recording "))
            + QString::fromStdString(Clock::text(elapsed))};
}

std::vector<Item> items(const State& state)
{
    const bool idle = state.phase == ScreenRecorder::Phase::idle;
    std::vector<Item> items;
    // The order here is the order of the rows in the menu.
    constexpr std::array<std::pair<RecAction::Case, RowId>, 3> kRecordRows {{
        {RecAction::screen, RowId::recordScreen},
        {RecAction::area, RowId::recordArea},
        {RecAction::window, RowId::recordWindow},
    }};
    for (const auto& [value, id] : kRecordRows) {
        const RecAction action(value);
        // An action without a key combination gets an empty shortcut text; find() adds no entry to
        // the map.
        const auto combo = state.combos.find(action);
        items.push_back(Row {id, action.title(), action.symbol(),
            combo == state.combos.end() ? QString() : ShortcutText::shown(combo->second), idle});
    }
    items.push_back(std::nullopt);
    items.push_back(Row {RowId::editLast, QStringLiteral("Edit Last Recording…"),
        QStringLiteral("slider.horizontal.3"), {}, state.hasLast});
    items.push_back(
        Row {RowId::openRecording, QStringLiteral("Open Recording…"), QStringLiteral("film"), {}, true});
    items.push_back(std::nullopt);
    // Without a pending version the list has 11 entries, two of them the empty ones between
    // groups; with one it has 12 and the later rows move down, so identify a row by its RowId, not
    // its position.
    if (state.pending) {
        items.push_back(
            Row {RowId::update, QStringLiteral("Update to ") + *state.pending + QStringLiteral("…"),
                QStringLiteral("arrow.down.circle.fill"), {}, true});
    }
    items.push_back(
        Row {RowId::about, QStringLiteral("About Quillcast"), QStringLiteral("info.circle"), {}, true});
    items.push_back(Row {RowId::checkForUpdates, QStringLiteral("Check for Updates…"),
        QStringLiteral("arrow.triangle.2.circlepath"), {}, state.canCheck});
    items.push_back(Row {RowId::settings, QStringLiteral("Settings…"), QStringLiteral("gear"),
        QString::fromLatin1(kSettingsShortcut), true});
    items.push_back(Row {RowId::quit, QStringLiteral("Quit Quillcast"), QStringLiteral("power"),
        QString::fromLatin1(kQuitShortcut), true});
    return items;
}

RowLook rowLook(bool hovered, bool enabled, const QPalette& palette)
{
    // A disabled row under the pointer is not highlighted; it falls through to the plain look with
    // 0.4. Colours come from the Active group whatever the palette's current group is.
    if (hovered && enabled)
        return RowLook {Qt::white, palette.color(QPalette::Active, QPalette::Highlight), 1};
    return RowLook {palette.color(QPalette::Active, QPalette::WindowText), std::nullopt, enabled ? 1.0 : 0.4};
}

} // namespace MenuModel
