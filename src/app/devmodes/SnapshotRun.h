#pragma once

#include "app/shell/Launch.h"

#include <optional>
#include <QString>
#include <set>

class QWidget;

// Snapshot mode: a scripted run that poses every panel and window with demonstration state,
// photographs each in light and dark appearance as PNG files into the APP_SNAPSHOT folder, prints
// one line per picture and quits. It records nothing. Main thread only.
//
// Lines on standard output (line-buffered, so a reader at the end of a pipe sees each at once):
//   "SNAPSHOT <path>"          a picture was written
//   "SNAPSHOT failed <path>"   three attempts left no picture; an older one of that name is kept
//   "SNAPSHOT skipped <path>"  its window or panel was not there to photograph
//   "SNAPSHOT done <dir>"      the last line of every run that was not refused
// The process ends with 1 after a refusal or a failed picture, else with 0: a skipped picture
// is reported by its line and is no failure (the editor pages have no movie to show on a fresh
// machine), so a reader that needs every picture looks for skipped lines too.
namespace SnapshotRun {

// Fills in the snapshot entry of Launch::developerModes().
void install();

// Refuses without the test store; else starts the run and returns.
void run(Launch::OpenSettingsAction openSettings);

// APP_SNAPSHOT_PAGES: absent means every page; pieces split at ",", empty ones dropped, kept
// exactly as written (no trimming), duplicates merged.
std::optional<std::set<QString>> pageList(const std::optional<QString>& value);

// The movie the editor pages open: APP_SNAPSHOT_MOVIE when set and not empty, else the greatest
// name in `folder` (direct entries only) that starts with "Quillcast Recording" and ends in
// exactly ".mp4".
std::optional<QString> sampleMovie(const QString& folder = QStringLiteral("/tmp/Quillcast-self"));

// Photographs the window itself, or (region) the screen rectangle it covers, into `path`
// through a temporary file, so a failed attempt never destroys an older picture. Up to three
// attempts with half a second between them; prints the picture's line. True when written.
bool capture(QWidget* window, const QString& path, bool region);

// One line on standard output, flushed at once.
void printLine(const QString& line);

} // namespace SnapshotRun
