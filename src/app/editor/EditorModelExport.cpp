// The export and share flow of EditorModel.
#include "app/editor/Background.h"
#include "app/editor/EditorModel.h"
#include "app/editor/EditorWindow.h"
#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/panels/SharePicker.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/RecordingFiles.h"
#include "app/recording/ScreenRecorder.h"

#include <list>
#include <QCoreApplication>
#include <QPoint>
#include <QWidget>
#include <stop_token>

namespace {

// Where the share picker opens in a window without a Share button: this far left of its right
// edge, at the top.
constexpr int kShareInset = 72;

// The exports that run now, in every model (GUI thread only).
std::list<std::stop_source>& runningExports()
{
    static std::list<std::stop_source> running;
    return running;
}

// Lists an export for as long as it renders.
class RunningExport {
public:
    RunningExport()
        : m_entry(runningExports().emplace(runningExports().end()))
    {
    }
    RunningExport(const RunningExport&) = delete;
    RunningExport& operator=(const RunningExport&) = delete;
    ~RunningExport() { runningExports().erase(m_entry); }

    std::stop_token token() const { return m_entry->get_token(); }

private:
    std::list<std::stop_source>::iterator m_entry;
};

} // namespace

void EditorModel::exportEdit()
{
    exportFile(true);
}

void EditorModel::stopExports()
{
    for (std::stop_source& running : runningExports())
        running.request_stop();
    // Each ends within a frame, removing what it wrote.
    editor::userInitiated().waitForDone();
}

QCoro::Task<std::optional<std::filesystem::path>> EditorModel::exportFile(bool showCard)
{
    if (m_exportProgress)
        co_return std::nullopt;
    const std::shared_ptr<EditorModel> self = shared_from_this();
    const ExportFormat format = m_format;
    const media::Destination destination {
        m_url.parent_path(), m_url.stem().string() + " edited", format == ExportFormat::gif ? "gif" : "mp4"};
    const EditDecision edit = m_edit;
    const Codec codec = ScreenRecorder::shared().options().codec;
    const int id = ++m_exportID;
    setExportProgress(0.0);
    setError(std::nullopt);

    // Reports hop to the GUI thread one by one; those of an export that has ended are dropped.
    EditorEngine::Progress progress = [weak = weak_from_this(), id](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, id, fraction] {
                const std::shared_ptr<EditorModel> model = weak.lock();
                if (model && model->m_exportID == id && model->m_exportProgress)
                    model->setExportProgress(fraction);
            },
            Qt::QueuedConnection);
    };
    std::filesystem::path file;
    std::optional<RunningExport> running(std::in_place);
    // Made before it is awaited: GCC 12 destroys the temporaries of an awaited expression twice.
    QCoro::Task<std::filesystem::path> rendering = editor::background(editor::userInitiated(),
        [engine = m_engine, source = m_url, identity = m_sourceIdentity, edit, format, codec, destination,
            progress, stop = running->token()] {
            media::expectUnchanged(source, identity);
            // The name is fixed when the whole file is moved into place: nothing that stands in
            // the folder is replaced, and a failure leaves nothing behind.
            if (format == ExportFormat::gif)
                return engine->exportGIF(source, edit, destination, progress, stop);
            return engine->exportMovie(source, edit, codec, destination, progress, stop);
        });
    try {
        file = co_await rendering;
        running.reset();
    } catch (const std::exception& error) {
        running.reset();
        setExportProgress(std::nullopt);
        setError(QString::fromUtf8(error.what()));
        // Whoever pressed Export learns why nothing came, also when no view of the window shows
        // the error (its inspector hidden, the window closed meanwhile).
        const QWidget* window = EditorWindow::window(*this);
        if (!window || !window->property(EditorWindow::kShowsExportError).toBool())
            Notice::shared().show(QStringLiteral("Couldn’t export the edit. ") + *m_error);
        co_return std::nullopt;
    }
    ++m_exportID;
    setExportProgress(std::nullopt);
    setLastExport(file);
    m_exported = Exported {file, edit, format};
    if (showCard) {
        const double duration = edit.outputDuration();
        std::optional<QImage> poster;
        if (format == ExportFormat::movie) {
            QCoro::Task<std::optional<QImage>> taking = editor::background(*QThreadPool::globalInstance(),
                [file, duration] { return RecordingFiles::poster(file, duration); });
            poster = co_await taking;
        } else if (!m_thumbnails.empty()) {
            poster = m_thumbnails.front().image;
        }
        RecordingCard::shared().show(Recording {file, duration, poster, {duration}});
    }
    co_return file;
}

QCoro::Task<std::optional<std::filesystem::path>> EditorModel::currentExport()
{
    if (m_exported && m_exported->edit == m_edit && m_exported->format == m_format) {
        // A copy: GCC 12 moves a member named in co_return out of the model, and the next share
        // would find no file to reuse.
        std::filesystem::path reused = m_exported->url;
        std::error_code error;
        if (std::filesystem::exists(reused, error))
            co_return reused;
    }
    const std::shared_ptr<EditorModel> self = shared_from_this();
    QCoro::Task<std::optional<std::filesystem::path>> exporting = exportFile(false);
    co_return co_await exporting;
}

void EditorModel::share()
{
    [](std::shared_ptr<EditorModel> model) -> QCoro::Task<> {
        QCoro::Task<std::optional<std::filesystem::path>> exporting = model->currentExport();
        if (const std::optional<std::filesystem::path> file = co_await exporting)
            model->presentShare(*file);
    }(shared_from_this());
}

void EditorModel::presentShare(const std::filesystem::path& file)
{
    QWidget* window = EditorWindow::window(*this);
    if (!window)
        return;
    window->activateWindow();
    // Under the middle of the toolbar's Share button, opening downwards.
    const QWidget* button = window->findChild<QWidget*>(EditorWindow::kShareButton);
    const QPoint under = button ? button->mapToGlobal(QPoint(button->width() / 2, button->height()))
                                : window->mapToGlobal(QPoint(window->width() - kShareInset, 0));
    SharePicker::close(m_sharePicker);
    m_sharePicker = SharePicker::open(QString::fromStdString(file.string()),
        Screens::fromQt(QRectF(under.x(), under.y() - 1, 1, 1)), SharePicker::Edge::below);
}

OverlayPanel* EditorModel::sharePicker() const
{
    return m_sharePicker.data();
}
