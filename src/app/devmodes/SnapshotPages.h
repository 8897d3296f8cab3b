#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QScreen>
#include <QString>

// The poses of a snapshot run. Each page photographs through SnapshotRun::capture and leaves the
// program as it found it (recorder idle, panels ordered out), except the settings window, which
// stays open.
namespace SnapshotPages {

struct Run {
    QString folder; // APP_SNAPSHOT exactly as set
    QPointer<QScreen> screen; // chosen once, at the start
    QString appearance; // "light" or "dark"
    int failures = 0;

    QString path(const QString& image) const;
    QString path(const QString& image, const QString& appearance) const;
    // Photographs and counts a failure; a missing subject prints the skipped line.
    void capture(QWidget* window, const QString& image, bool region = false);
};

// Rows run once per appearance.
QCoro::Task<> menu(Run& run);
QCoro::Task<> control(Run& run);
QCoro::Task<> countdown(Run& run);
QCoro::Task<> picker(Run& run);
QCoro::Task<> card(Run& run);
// Rows that walk both appearances themselves.
QCoro::Task<> editor(Run& run);
QCoro::Task<> welcome(Run& run);
QCoro::Task<> settings(Run& run, const std::function<void()>& openSettings);

// Sets the program's appearance by its name; anything but "light" is dark.
void setAppearance(Run& run, const QString& name);

} // namespace SnapshotPages
