/*
 * Ties each recording command to its stored name, title, symbol and record kind, and runs it
 * against the shared recorder. The enum value doubles as the index into one table for the text
 * lookups. run() lets kind() separate stop from the record actions, then lets the recorder's phase
 * decide between starting, stopping and doing nothing.
 */
#include "app/recording/RecAction.h"

#include "app/recording/ScreenRecorder.h"

namespace {

struct Row {
    const char* rawValue;
    const char* title;
    const char* symbol;
};

// Rows must keep the order of the enum, because m_case indexes them directly: window is 2 and
// reads the third row.
constexpr std::array<Row, 4> kRows {{
    {"screen", "Record Screen", "menubar.dock.rectangle"},
    {"area", "Record Area", "rectangle.dashed"},
    {"window", "Record Window", "macwindow"},
    {"stop", "Stop Recording", "stop.circle"},
}};

} // namespace

const std::array<RecAction, 4> RecAction::allCases {screen, area, window, stop};

std::optional<RecAction> RecAction::fromRawValue(const QString& rawValue)
{
    for (RecAction action : allCases) {
        if (action.rawValue() == rawValue)
            return action;
    }
    return std::nullopt;
}

QString RecAction::rawValue() const
{
    return QString::fromLatin1(kRows[m_case].rawValue);
}

QString RecAction::title() const
{
    return QString::fromLatin1(kRows[m_case].title);
}

QString RecAction::symbol() const
{
    return QString::fromLatin1(kRows[m_case].symbol);
}

std::optional<RecordKind> RecAction::kind() const
{
    switch (m_case) {
    case screen:
        return RecordKind::screen;
    case area:
        return RecordKind::area;
    case window:
        return RecordKind::window;
    case stop:
        break;
    }
    return std::nullopt;
}

void RecAction::run() const
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    const std::optional<RecordKind> recordKind = kind();
    if (!recordKind) {
        recorder.stop();
        return;
    }
    switch (recorder.phase()) {
    case ScreenRecorder::Phase::idle:
        recorder.record(*recordKind);
        break;
    case ScreenRecorder::Phase::recording:
    case ScreenRecorder::Phase::paused:
        recorder.stop();
        break;
    // A record action is dropped in these phases, so it neither starts a second recording nor cuts
    // into the one being set up or finished.
    case ScreenRecorder::Phase::selecting:
    case ScreenRecorder::Phase::countdown:
    case ScreenRecorder::Phase::finishing:
        break;
    }
}
