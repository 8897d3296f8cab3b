#pragma once

#include "app/recording/Recording.h"

#include <optional>
#include <qcoro/qcorotask.h>

// The stages of the end-to-end group, which drive the program through the entry points a user's
// actions reach. Each stage returns false when a guard failed, which ends the group.
namespace SelfTest::EndToEnd {

struct State {
    // The movie the card and editor stages work on: the one the shortcut stage saved.
    std::optional<Recording> recording;
};

// The Record Screen shortcut, Stop while idle, a countdown cancelled by Stop, the picker and Escape.
QCoro::Task<bool> shortcutCountdownPicker(State& state);
// The card's Copy and Share.
QCoro::Task<bool> cardButtons(State& state);
// The card's Edit, then the editor's Export and Share; every editor window is closed after it.
QCoro::Task<bool> cardEditor(State& state);
// Where the card shows, and that it hides by itself.
QCoro::Task<bool> cardPlacement(State& state);
QCoro::Task<bool> savedOptions(State& state);
QCoro::Task<bool> welcome(State& state);
QCoro::Task<bool> updateFeed(State& state);

} // namespace SelfTest::EndToEnd
