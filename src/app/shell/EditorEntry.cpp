#include "app/shell/EditorEntry.h"

#include "app/editor/EditorModel.h"
#include "app/editor/EditorView.h"
#include "app/editor/EditorWindow.h"
#include "app/recording/RecordingCard.h"
#include "app/shell/App.h"
#include "app/shell/EditorService.h"
#include "app/shell/WindowHook.h"

#include <QCoreApplication>
#include <QFile>

namespace EditorEntry {

namespace {

void open(const QString& path)
{
    EditorWindow::open(QFile::encodeName(path).toStdString());
}

} // namespace

void install()
{
    EditorWindow::setMaker([](std::shared_ptr<EditorModel> model) -> std::unique_ptr<QWidget> {
        auto view = std::make_unique<EditorView>(std::move(model));
        new WindowHook(view.get());
        App::setActivationPolicy(App::ActivationPolicy::regular);
        // The registry lets go of a closed window before deleting it, so the last one to go
        // leaves it empty.
        QObject::connect(view.get(), &QObject::destroyed, [] {
            if (EditorWindow::windows().empty())
                App::setActivationPolicy(App::ActivationPolicy::accessory);
        });
        return view;
    });
    EditorService& service = EditorService::shared();
    service.open = &open;
    service.choose = &EditorWindow::choose;
    QObject::connect(&RecordingCard::shared(), &RecordingCard::editRequested, &open);
    // Quitting (the menu's Quit, logging out) ends an export unfinished rather than waiting for it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &EditorModel::stopExports);
}

} // namespace EditorEntry
