#pragma once

#include <memory>
#include <QMainWindow>

class CropBox;
class EditorInspector;
class EditorModel;
class EditorTimeline;
class PlayerView;
class QAction;
class QToolBar;
class TransportBar;

// The content of an editor window, and the window itself: the inspector side bar on the left
// (while shown), and the editing column of player, transport bar and timeline. Its toolbar and
// the transport bar's buttons show the window's actions, whose keys work wherever the focus is
// in the window; a disabled action ignores its key.
class EditorView : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kTimelineHeight = 120;
    static constexpr int kTimelineMargin = 16;

    enum class Command {
        sidebar,
        undo,
        redo,
        split,
        deleteClip,
        crop,
        exportEdit,
        share,
        back,
        play,
        forward
    };

    EditorView(std::shared_ptr<EditorModel> model, bool showInspector = true);

    EditorModel& model() const { return *m_model; }
    QAction* action(Command command) const;
    bool showInspector() const;
    void setShowInspector(bool show);

    QToolBar* toolbar() const { return m_toolbar; }
    PlayerView* playerView() const { return m_player; }
    // Exists only while crop mode is on.
    CropBox* cropBox() const { return m_cropBox; }
    EditorInspector* inspector() const { return m_inspector; }
    TransportBar* transportBar() const { return m_transport; }
    EditorTimeline* timeline() const { return m_timeline; }

private:
    QAction* makeAction(Command command, const QString& title, const QString& symbol);
    void refreshActions();
    void refreshCropBox();

    // The window keeps its model alive until it is gone.
    std::shared_ptr<EditorModel> m_model;
    std::vector<std::pair<Command, QAction*>> m_actions;
    QToolBar* m_toolbar;
    EditorInspector* m_inspector;
    QWidget* m_divider;
    PlayerView* m_player;
    CropBox* m_cropBox = nullptr;
    TransportBar* m_transport;
    EditorTimeline* m_timeline;
};
