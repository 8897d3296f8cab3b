#pragma once

#include <QIcon>
#include <QString>

// The tray icon: a record circle, filled while a recording runs or is paused.
namespace MenuBarLabel {

QString symbol(bool isRecording); // "record.circle.fill" or "record.circle"
QIcon icon(bool isRecording);

} // namespace MenuBarLabel
