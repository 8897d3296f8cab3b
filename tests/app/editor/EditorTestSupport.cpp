/*
 * Gives the editor's widget tests a shared sample movie, a blocking load and simulated left-button
 * mouse gestures. The movie is written on first use and then reused. The gestures all pass through
 * one helper that delivers each event before returning, so a test can check the result at once.
 */
#include "EditorTestSupport.h"

#include "app/editor/EditorModel.h"
#include "fixtures/MovieFixture.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace editor_test {

namespace {

void send(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // Qt names the button that caused an event, and a move has none; the held buttons travel
    // separately.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

const std::filesystem::path& movie()
{
    // Never deleted, so the folder outlasts all statics that may still use the movie.
    static QTemporaryDir* const folder = new QTemporaryDir;
    static const std::filesystem::path path = [] {
        const std::filesystem::path file
            = folder->filePath(QStringLiteral("Editor Sample.mp4")).toStdString();
        fixtures::MovieSpec spec;
        spec.seconds = 4;
        spec.tones = {440, 880};
        fixtures::writeMovie(file, spec);
        return file;
    }();
    return path;
}

std::shared_ptr<EditorModel> load(const std::filesystem::path& path)
{
    return QCoro::waitFor(EditorModel::load(path));
}

void press(QWidget* widget, QPointF at)
{
    send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
}

void moveTo(QWidget* widget, QPointF at)
{
    send(widget, QEvent::MouseMove, at, Qt::LeftButton);
}

void release(QWidget* widget, QPointF at)
{
    send(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

void drag(QWidget* widget, QPointF from, QPointF to, int steps)
{
    press(widget, from);
    // The last move lands exactly on `to`: over 80 pixels, four steps give 20, 40, 60 and 80.
    for (int i = 1; i <= steps; ++i)
        moveTo(widget, from + (to - from) * i / steps);
    release(widget, to);
}

} // namespace editor_test
