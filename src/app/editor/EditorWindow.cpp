/*
 * Keeps the list of open editor windows with their models and runs each window from loading its
 * file to deleting it. open() looks for the file among the open windows, then among the running
 * loads, and only then loads it and passes the model to show(). show() has the installed maker
 * build the widget, registers the pair and attaches a CloseWatcher, so setMaker() must come first.
 * When the watcher sees a close followed by a hide, closed() drops the entry, closes the model and
 * deletes the widget later.
 */
#include "app/editor/EditorWindow.h"

#include "app/editor/EditorModel.h"
#include "app/panels/Notice.h"
#include "app/panels/Screens.h"
#include "app/recording/ScreenRecorder.h"
#include "kit/Clock.h"

#include <algorithm>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

namespace {

struct Entry {
    QWidget* window;
    std::shared_ptr<EditorModel> model;
};

std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}

// Files whose load runs; a second open of one of them waits for the window that load makes.
std::vector<std::filesystem::path>& loading()
{
    static std::vector<std::filesystem::path> paths;
    return paths;
}

EditorWindow::Maker& maker()
{
    static EditorWindow::Maker make;
    return make;
}

void bringToFront(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized); // a maximised one stays so
    window->show();
    window->raise();
    window->activateWindow();
}

void closed(QWidget* window)
{
    auto& entries = registry();
    const auto found
        = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.window == window; });
    if (found == entries.end())
        return;
    // Erasing the entry destroys its pointer to the model, so this copy keeps the model alive for
    // close().
    const std::shared_ptr<EditorModel> model = found->model;
    entries.erase(found);
    model->close();
    // This runs inside the window's own hide event, so deleting it at once would destroy an object
    // still in use.
    window->deleteLater();
}

// Tells the registry when its window has closed: a close event the window accepted is followed by
// its hiding, within the same call.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(QWidget* window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            m_closing = true;
            // A refused close brings no hide. Back in the event loop the flag is cleared, so that
            // a later plain hide does not count as closing.
            QTimer::singleShot(0, this, [this] { m_closing = false; });
        } else if (event->type() == QEvent::Hide && m_closing) {
            m_closing = false;
            closed(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    bool m_closing = false;
};

} // namespace

void EditorWindow::setMaker(Maker make)
{
    maker() = std::move(make);
}

std::vector<QWidget*> EditorWindow::windows()
{
    std::vector<QWidget*> list;
    for (const Entry& entry : registry())
        list.push_back(entry.window);
    return list;
}

QWidget* EditorWindow::window(const EditorModel& model)
{
    for (const Entry& entry : registry()) {
        if (entry.model.get() == &model)
            return entry.window;
    }
    return nullptr;
}

std::shared_ptr<EditorModel> EditorWindow::model(const std::filesystem::path& url)
{
    for (const Entry& entry : registry()) {
        // Compares the text of the paths: /a/./b.mp4 and /a/b.mp4 count as two files.
        if (entry.model->url().native() == url.native())
            return entry.model;
    }
    return nullptr;
}

// The path is taken by value because it is needed again after the await, when the caller's own may
// be gone.
QCoro::Task<> EditorWindow::open(std::filesystem::path url)
{
    if (const std::shared_ptr<EditorModel> open = model(url)) {
        bringToFront(window(*open));
        co_return;
    }
    auto& pending = ::loading();
    if (std::find(pending.begin(), pending.end(), url) != pending.end())
        co_return;
    // Noted before the await, since another open() can run while this one is suspended.
    pending.push_back(url);
    std::shared_ptr<EditorModel> loaded;
    QString failure;
    QCoro::Task<std::shared_ptr<EditorModel>> loading = EditorModel::load(url);
    try {
        loaded = co_await loading;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    auto& stillPending = ::loading();
    // Searched afresh because other loads may have shifted the list meanwhile. The path is in it,
    // as only the open() that added it removes it.
    stillPending.erase(std::find(stillPending.begin(), stillPending.end(), url));
    if (!loaded) {
        Notice::shared().show(QStringLiteral("Couldn’t open ")
            + QString::fromStdString(url.filename().string()) + QStringLiteral(". ") + failure);
        co_return;
    }
    // A shortened file still opens; the notice only tells of it.
    if (loaded->cutShort())
        Notice::shared().show(QStringLiteral("“%1” is cut short: only its first %2 are in the file.")
                                  .arg(QString::fromStdString(url.filename().string()),
                                      QString::fromStdString(Clock::text(loaded->edit().outputDuration()))));
    show(std::move(loaded));
}

QWidget* EditorWindow::show(std::shared_ptr<EditorModel> model)
{
    if (!maker())
        throw std::logic_error("No editor window maker is installed");
    std::unique_ptr<QWidget> made = maker()(model);
    // From here no smart pointer owns the widget; closed() disposes of it.
    QWidget* window = made.release();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Only the last extension goes: talk.v2.mp4 gives the title talk.v2.
    window->setWindowTitle(QString::fromStdString(model->url().stem().string()));
    window->setWindowFilePath(QString::fromStdString(model->url().string()));
    window->resize(kWidth, kHeight);
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    Screens::centre(window, QGuiApplication::primaryScreen());
    // The model is moved away here, so its last use has to come before this line.
    registry().push_back({window, std::move(model)});
    new CloseWatcher(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void EditorWindow::choose()
{
    const QString folder = QString::fromStdString(ScreenRecorder::shared().saveFolder().string());
    const QString file = QFileDialog::getOpenFileName(
        nullptr, QString(), folder, QStringLiteral("Movies (*.mp4 *.m4v *.mov)"));
    // The name is empty when the dialog was cancelled. The task is dropped, but a QCoro coroutine
    // runs on without it.
    if (!file.isEmpty())
        open(file.toStdString());
}
