/*
 * Builds one editor window and keeps its controls in step with an EditorModel. User input goes one
 * way: an action from the toolbar, the transport bar or a shortcut calls the model, and the
 * handlers do not touch the other controls themselves. The answer comes back through the model's
 * change signals, on which refreshActions and refreshCropBox read the model's state anew. The
 * constructor depends on its order: actions come before the bars that take them, and all widgets
 * before the first refresh.
 */
#include "app/editor/EditorView.h"

#include "app/editor/CropBox.h"
#include "app/editor/EditorInspector.h"
#include "app/editor/EditorModel.h"
#include "app/editor/EditorTimeline.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/PlayerView.h"
#include "app/editor/TransportBar.h"
#include "app/panels/SymbolIcon.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A plain frame line is drawn in the widget's foreground colour, so the Mid role is what tones it
// down from the text colour.
QFrame* divider(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

EditorView::EditorView(std::shared_ptr<EditorModel> model, bool showInspector)
    : m_model(std::move(model))
{
    EditorModel& m = *m_model;
    // Closing only hides the window; destroying it is left to whoever holds it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The window holds the focus when no control should, so its keys never land in a control.
    setFocusPolicy(Qt::ClickFocus);

    QAction* sidebar
        = makeAction(Command::sidebar, QStringLiteral("Sidebar"), QStringLiteral("sidebar.leading"));
    QAction* undo = makeAction(Command::undo, QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"));
    QAction* redo = makeAction(Command::redo, QStringLiteral("Redo"), QStringLiteral("arrow.uturn.forward"));
    QAction* split
        = makeAction(Command::split, QStringLiteral("Split at Playhead"), QStringLiteral("scissors"));
    QAction* remove = makeAction(Command::deleteClip, QStringLiteral("Delete Clip"), QStringLiteral("trash"));
    QAction* crop = makeAction(Command::crop, QStringLiteral("Crop"), QStringLiteral("crop"));
    QAction* exportAction
        = makeAction(Command::exportEdit, QStringLiteral("Export"), QStringLiteral("arrow.down.document"));
    QAction* share
        = makeAction(Command::share, QStringLiteral("Share"), QStringLiteral("square.and.arrow.up"));
    QAction* back
        = makeAction(Command::back, QStringLiteral("Back One Frame"), QStringLiteral("backward.frame.fill"));
    QAction* play = makeAction(Command::play, QStringLiteral("Play"), QStringLiteral("play.fill"));
    QAction* forward = makeAction(
        Command::forward, QStringLiteral("Forward One Frame"), QStringLiteral("forward.frame.fill"));

    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    split->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // Backspace is the key labelled Delete on the other keyboards people know.
    remove->setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
    crop->setCheckable(true);
    crop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportAction->setToolTip(QStringLiteral("Export next to the recording"));
    share->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    share->setToolTip(QStringLiteral("Open it, copy its path, or mail it"));
    back->setShortcut(QKeySequence(Qt::Key_Left));
    play->setShortcut(QKeySequence(Qt::Key_Space));
    forward->setShortcut(QKeySequence(Qt::Key_Right));

    // The constructor's parameter has the same name as the method, so this-> is needed to reach
    // the method.
    connect(sidebar, &QAction::triggered, this, [this] { setShowInspector(!this->showInspector()); });
    connect(undo, &QAction::triggered, this, [this] { m_model->undo(); });
    connect(redo, &QAction::triggered, this, [this] { m_model->redo(); });
    connect(split, &QAction::triggered, this, [this] { m_model->split(); });
    connect(remove, &QAction::triggered, this, [this] { m_model->deleteClip(); });
    // triggered carries the new checked state and is not sent by setChecked, so the update in
    // refreshActions does not come back here as another switch.
    connect(crop, &QAction::triggered, this, [this](bool on) { m_model->setCropping(on); });
    connect(exportAction, &QAction::triggered, this, [this] { m_model->exportEdit(); });
    connect(share, &QAction::triggered, this, [this] { m_model->share(); });
    connect(back, &QAction::triggered, this, [this] { m_model->step(-1); });
    connect(play, &QAction::triggered, this, [this] { m_model->togglePlay(); });
    connect(forward, &QAction::triggered, this, [this] { m_model->step(1); });

    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // A main window's context menu offers its toolbars for hiding. Hiding this entry and
    // swallowing right clicks on the bar keep the toolbar in place.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize({16, 16});
    m_toolbar->addAction(sidebar);
    // An empty widget that takes all spare width, which pushes the actions after it to the right
    // edge.
    auto* spring = new QWidget(m_toolbar);
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spring);
    m_toolbar->addActions({undo, redo});
    m_toolbar->addSeparator();
    m_toolbar->addActions({split, remove, crop});
    m_toolbar->addSeparator();
    m_toolbar->addActions({exportAction, share});
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // EditorModel::presentShare looks the button up by this name to open the picker under it;
    // without the name the picker falls back to the window's top right. The button exists only
    // once the action is in the toolbar.
    m_toolbar->widgetForAction(share)->setObjectName(EditorWindow::kShareButton);
    // The keys work wherever the focus is in the window, whatever is shown.
    for (const auto& [command, action] : m_actions) {
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only through a widget that holds its action. Back, play and forward are
        // not in the toolbar, so the window itself holds them all.
        addAction(action);
    }

    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_inspector = new EditorInspector(m, content);
    row->addWidget(m_inspector);
    m_divider = divider(QFrame::VLine, content);
    row->addWidget(m_divider);

    auto* editing = new QWidget(content);
    auto* column = new QVBoxLayout(editing);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* playerArea = new QWidget(editing);
    playerArea->setObjectName(QStringLiteral("playerArea"));
    QPalette black = playerArea->palette();
    black.setColor(QPalette::Window, Qt::black);
    playerArea->setPalette(black);
    playerArea->setAutoFillBackground(true);
    auto* stack = new QStackedLayout(playerArea);
    // All pages show at once, so the crop box lies over the running picture instead of replacing
    // it.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_player = new PlayerView(m.player(), playerArea);
    stack->addWidget(m_player);
    // The one stretch factor in this column: extra height goes to the picture, while the timeline
    // keeps its fixed height.
    column->addWidget(playerArea, 1);
    column->addWidget(divider(QFrame::HLine, editing));
    m_transport = new TransportBar(m, back, play, forward, editing);
    column->addWidget(m_transport);
    m_timeline = new EditorTimeline(m, editing);
    m_timeline->setFixedHeight(kTimelineHeight);
    auto* timelineBox = new QVBoxLayout;
    timelineBox->setContentsMargins(kTimelineMargin, 0, kTimelineMargin, kTimelineMargin);
    timelineBox->addWidget(m_timeline);
    column->addLayout(timelineBox);
    row->addWidget(editing, 1);
    setCentralWidget(content);

    // Without this filter a drag whose release never arrives, say because the window was
    // deactivated, would stay open.
    installEventFilter(m.endsGestures());
    // The side bar, or while it is hidden the transport bar, says why an export failed.
    setProperty(EditorWindow::kShowsExportError, true);
    // These signals cover the state refreshActions reads. An action that comes to depend on other
    // state needs its signal added here, or it goes stale.
    for (const auto signal : {&EditorModel::undoStackChanged, &EditorModel::redoStackChanged,
             &EditorModel::editChanged, &EditorModel::exportProgressChanged, &EditorModel::isPlayingChanged,
             &EditorModel::croppingChanged})
        connect(&m, signal, this, &EditorView::refreshActions);
    connect(&m, &EditorModel::croppingChanged, this, &EditorView::refreshCropBox);
    // The signals report changes only, so the starting state is applied by hand, after the
    // inspector, divider and transport bar exist.
    setShowInspector(showInspector);
    refreshActions();
    refreshCropBox();
}

QAction* EditorView::makeAction(Command command, const QString& title, const QString& symbol)
{
    auto* action = new QAction(SymbolIcon::make(symbol), title, this);
    // An icon cannot be asked for its symbol later, so the name is kept as the action's data for
    // refreshActions to compare.
    action->setData(symbol);
    m_actions.emplace_back(command, action);
    return action;
}

// Null for a command that was never made. refreshActions uses the result unchecked, so the
// commands it names must be made before its first run.
QAction* EditorView::action(Command command) const
{
    for (const auto& [c, action] : m_actions) {
        if (c == command)
            return action;
    }
    return nullptr;
}

bool EditorView::showInspector() const
{
    // isHidden tells the inspector's own setting. isVisible would also be false while the window
    // itself is not shown, and the toggle would then go wrong.
    return !m_inspector->isHidden();
}

void EditorView::setShowInspector(bool show)
{
    m_inspector->setVisible(show);
    m_divider->setVisible(show);
    // The model shows no notice of its own for a window that claims to show export errors, so one
    // of the two places must be on.
    m_transport->setShowsFailure(!show);
}

void EditorView::refreshActions()
{
    const EditorModel& m = *m_model;
    action(Command::undo)->setEnabled(!m.undoStack().empty());
    action(Command::redo)->setEnabled(!m.redoStack().empty());
    // The last clip cannot be deleted: two clips enable the action, one disables it.
    action(Command::deleteClip)->setEnabled(m.edit().clips().size() >= 2);
    action(Command::crop)->setChecked(m.cropping());
    // Presence counts, not the value: a starting export reports 0.0 and is already running.
    const bool exporting = m.exportProgress().has_value();
    action(Command::exportEdit)->setEnabled(!exporting);
    // Sharing may need a new export, which exportFile refuses while another one runs.
    action(Command::share)->setEnabled(!exporting);
    QAction* play = action(Command::play);
    const QString symbol = m.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    // Runs on every edit change, so the icon is remade only when the symbol differs: during
    // playback the data already reads pause.fill and nothing happens.
    if (play->data().toString() != symbol) {
        play->setText(m.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
        play->setIcon(SymbolIcon::make(symbol));
        play->setData(symbol);
    }
}

void EditorView::refreshCropBox()
{
    // Acts only when mode and box disagree: cropping on without a box makes one, cropping off with
    // a box removes it, and repeated calls do nothing.
    if (m_model->cropping() == (m_cropBox != nullptr))
        return;
    // The cast relies on the constructor giving the player's parent a QStackedLayout; change both
    // together.
    auto* stack = static_cast<QStackedLayout*>(m_player->parentWidget()->layout());
    if (m_cropBox) {
        stack->removeWidget(m_cropBox);
        m_cropBox->hide();
        // The box vanishes at once but is destroyed only back in the event loop, in case one of
        // its own handlers is still running.
        m_cropBox->deleteLater();
        m_cropBox = nullptr;
        return;
    }
    m_cropBox = new CropBox(*m_model, m_player->parentWidget());
    stack->addWidget(m_cropBox);
    stack->setCurrentWidget(m_cropBox);
    m_cropBox->raise();
}
