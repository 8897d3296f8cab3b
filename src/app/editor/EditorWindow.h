#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class EditorModel;
class QWidget;

// The editor's windows: one per open file, each tied to the model it shows, which it keeps alive
// while it is open. GUI thread only.
//
// The window itself is any top-level QWidget made by the maker that the editor's window class
// installs with setMaker(). The registry gives it its title, size and place, shows it, and takes
// it back when it closes (its close event, accepted): it then closes the model (pauses the player)
// and deletes the widget later. So the window must not delete itself on close
// (Qt::WA_DeleteOnClose) nor be deleted by anyone else.
//
// A failed export is shown by the window while it sets the boolean property kShowsExportError
// (its inspector is visible and shows EditorModel::error()); otherwise the export flow shows the
// failure as a notice.
class EditorWindow {
public:
    static constexpr const char* kShowsExportError = "showsExportError";
    // The object name of the window's Share button, under which the share picker opens (a window
    // without one: its top right).
    static constexpr const char* kShareButton = "shareButton";

    using Maker = std::function<std::unique_ptr<QWidget>(std::shared_ptr<EditorModel>)>;
    static void setMaker(Maker maker);

    static constexpr int kWidth = 1120;
    static constexpr int kHeight = 720;
    static constexpr int kMinimumWidth = 760;
    static constexpr int kMinimumHeight = 520;

    // Every open editor window, in the order they were shown.
    static std::vector<QWidget*> windows();
    // The window showing this very model, else null.
    static QWidget* window(const EditorModel& model);
    // The model of the window showing this file (the same path, not normalised), else null.
    static std::shared_ptr<EditorModel> model(const std::filesystem::path& url);

    // Brings the file's window to the front, or loads the file and shows a new window for it.
    // A second open of a file still loading adds nothing: the window that load makes comes to the
    // front. A file that cannot be opened gives the notice "Couldn’t open <file name>. <reason>".
    // Returns at once; the task ends when the window is shown or the notice is.
    static QCoro::Task<> open(std::filesystem::path url);
    // Makes, registers and shows a new window for a loaded model.
    static QWidget* show(std::shared_ptr<EditorModel> model);
    // Asks for one movie and opens it; starts in the folder new recordings are saved in.
    static void choose();

private:
    EditorWindow() = delete;
};
