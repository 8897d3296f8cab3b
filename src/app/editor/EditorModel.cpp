/*
 * Holds the edit of one movie with its undo history, selection and playback position, and tells
 * the views of changes by signals. An edit arrives either whole through change() or as a drag, in
 * which liveEdit() applies moves between beginGesture() and endGesture(). Both end by recording
 * the earlier edit and calling afterChange(), which tidies dependent state and rebuilds the
 * preview in the background. Rebuilds are numbered, so a late result cannot replace a newer one.
 * An open drag is closed before another edit, undo or redo, so each undo step is complete.
 */
#include "app/editor/EditorModel.h"

#include "app/editor/Background.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/Player.h"
#include "app/panels/SharePicker.h"
#include "app/recording/RecError.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/RecordingFiles.h"
#include "app/recording/ScreenRecorder.h"
#include "platform/media/Composition.h"
#include "platform/media/FilePlacement.h"
#include "platform/media/MovieInfo.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <utility>

namespace {

constexpr double kObserverInterval = 1.0 / 30;
constexpr double kFrame = 1.0 / 30;
// Playback stopped this close to the end, in seconds, counts as finished; togglePlay() then starts
// over.
constexpr double kRestartMargin = 0.05;
constexpr int kThumbnailCount = 48;
// A crop mode switched off drops a crop wider and taller than this: it shows the whole frame.
constexpr double kFullCrop = 0.999;

// Ends the model's running drag when the widget it watches stops taking the pointer.
class GestureFilter : public QObject {
public:
    explicit GestureFilter(EditorModel* model)
        : QObject(model)
        , m_model(model)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // These events can also come after a drag has ended normally; interruptGesture() then
        // finds none open and does nothing. The event itself is passed on untouched.
        switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
        case QEvent::UngrabMouse:
            m_model->interruptGesture();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    EditorModel* m_model;
};

// Stores a new value; whether it differed, so that observers hear only of real changes.
template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// The parameters are values because a coroutine goes on after its caller's temporaries may be
// gone.
QCoro::Task<std::shared_ptr<EditorModel>> EditorModel::load(
    std::filesystem::path url, std::shared_ptr<const EditorEngine> engine)
{
    // Every awaited task is made first: GCC 12 destroys the temporaries of an awaited expression
    // twice.
    // Taken before the file is read, so that any change while it is read shows too.
    const std::optional<media::FileIdentity> identity = media::FileIdentity::of(url);
    QCoro::Task<media::MovieInfo> probing
        = editor::background(editor::userInitiated(), [url] { return media::probe(url); });
    const media::MovieInfo info = co_await probing;
    const media::TrackInfo* video = info.track(media::MediaType::video);
    // Written as a negated comparison so that a NaN duration is refused too.
    if (!video || !(info.duration >= EditDecision::minClip))
        throw RecError(RecError::nothingRecorded);
    // Has to be owned by a shared_ptr before rebuild() and loadThumbnails() run, since both call
    // shared_from_this(). That is why they are called here and not in the constructor.
    auto model = std::make_shared<EditorModel>(url, info.duration,
        PixelSize {video->size.width(), video->size.height()}, info.count(media::MediaType::audio),
        std::move(engine), video->rotation);
    model->m_frameRate = EditRenderer::wholeFrameRate(video->frameRate);
    model->m_cutShort = info.cutShort;
    model->m_sourceIdentity = identity;
    // Neither of these is awaited: the model is returned while preview and thumbnails may still be
    // on their way.
    model->rebuild();
    model->loadThumbnails();
    co_return model;
}

EditorModel::EditorModel(std::filesystem::path url, double duration, PixelSize videoSize, int audioTracks,
    std::shared_ptr<const EditorEngine> engine, int rotation)
    : m_url(std::move(url))
    , m_videoSize(videoSize)
    , m_rotation(rotation)
    , m_audioTracks(audioTracks)
    , m_engine(std::move(engine))
    , m_edit(duration)
    , m_player(std::make_unique<Player>())
{
    m_observer = m_player->addPeriodicTimeObserver(kObserverInterval, [this](double time) { observe(time); });
}

EditorModel::~EditorModel() = default;

PixelSize EditorModel::pictureSize() const
{
    // A quarter turn swaps the sides: 1920 by 1080 at 90 or 270 degrees is seen as 1080 by 1920.
    // Half turns leave them as they are.
    return m_rotation % 180 != 0 ? PixelSize {m_videoSize.height, m_videoSize.width} : m_videoSize;
}

QCoro::Task<> EditorModel::loadThumbnails()
{
    // Keeps the model alive across both waits, even if its other owners let go.
    const std::shared_ptr<EditorModel> self = shared_from_this();
    // The exact pictures take a decode from the key frame before each; the key frames come
    // quicker, and are shown until the exact ones are there (never after them).
    auto sample = [this](EditRenderer::Pictures pictures) {
        // Engine and path are copied into the job, so the pool's thread does not reach into the
        // model.
        return editor::background(*QThreadPool::globalInstance(), [engine = m_engine, url = m_url, pictures] {
            return engine->thumbnails(url, kThumbnailCount, pictures);
        });
    };
    // Both jobs are started before either is awaited, so they can run side by side.
    QCoro::Task<std::vector<Thumbnail>> exact = sample(EditRenderer::Pictures::exact);
    QCoro::Task<std::vector<Thumbnail>> keyFrames = sample(EditRenderer::Pictures::keyFrames);
    std::vector<Thumbnail> first = co_await keyFrames;
    if (!exact.isReady())
        self->setThumbnails(std::move(first));
    std::vector<Thumbnail> thumbnails = co_await exact;
    self->setThumbnails(std::move(thumbnails));
}

double EditorModel::nearestFrameEdge(double source) const
{
    // At 30 frames a second, 1.24 s is frame 37.2, rounded to 37, which gives about 1.2333 s.
    return std::round(source * m_frameRate) / m_frameRate;
}

// Only stores and signals. Recording an undo step and rebuilding the preview are left to the
// caller.
void EditorModel::setEdit(const EditDecision& edit)
{
    if (assign(m_edit, edit))
        emit editChanged();
}

void EditorModel::setThumbnails(std::vector<Thumbnail> thumbnails)
{
    m_thumbnails = std::move(thumbnails);
    emit thumbnailsChanged();
}

void EditorModel::setTime(double time)
{
    if (assign(m_time, time))
        emit timeChanged();
}

void EditorModel::setIsPlaying(bool playing)
{
    if (assign(m_isPlaying, playing))
        emit isPlayingChanged();
}

void EditorModel::setExportProgress(const std::optional<double>& progress)
{
    if (assign(m_exportProgress, progress))
        emit exportProgressChanged();
}

void EditorModel::setLastExport(const std::optional<std::filesystem::path>& file)
{
    if (assign(m_lastExport, file))
        emit lastExportChanged();
}

void EditorModel::setError(const std::optional<QString>& error)
{
    if (assign(m_error, error))
        emit errorChanged();
}

void EditorModel::setSelection(const std::optional<ClipId>& selection)
{
    if (assign(m_selection, selection))
        emit selectionChanged();
}

std::optional<Clip> EditorModel::selectedClip() const
{
    // The selection is an id, not a position, so it survives edits that move clips. An id whose
    // clip is gone gives nothing.
    if (!m_selection)
        return std::nullopt;
    const auto& clips = m_edit.clips();
    const auto found
        = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == *m_selection; });
    if (found == clips.end())
        return std::nullopt;
    return *found;
}

void EditorModel::setFormat(ExportFormat format)
{
    if (assign(m_format, format))
        emit formatChanged();
}

void EditorModel::setCropping(bool cropping)
{
    if (cropping == m_cropping)
        return;
    // A crop drag ends with its view (which may already have left crop mode).
    interruptGesture();
    // Asked again because closing the drag runs afterChange(), which may itself have left crop
    // mode.
    if (cropping == m_cropping)
        return;
    // Set before the change below, whose rebuild reads it to decide whether the preview shows the
    // crop.
    m_cropping = cropping;
    emit croppingChanged();
    // A change rebuilds after itself; otherwise only the preview's crop mode is new.
    if (cropping && !m_edit.crop()) {
        change([](EditDecision& e) { e.setCrop(Rect {0, 0, 1, 1}); });
    } else if (!cropping && m_edit.crop() && m_edit.crop()->width() > kFullCrop
        && m_edit.crop()->height() > kFullCrop) {
        // A crop 0.9995 wide and 1 high is dropped as the whole frame; one 0.9995 wide and 0.5
        // high stays.
        change([](EditDecision& e) { e.setCrop(std::nullopt); });
    } else {
        rebuild();
    }
}

void EditorModel::change(const std::function<void(EditDecision&)>& f)
{
    // Comes before the copy, so an open drag becomes its own step and `next` starts from its
    // result.
    interruptGesture();
    EditDecision next = m_edit;
    f(next);
    // An edit that alters nothing leaves no undo step and keeps the redo stack.
    if (next == m_edit)
        return;
    // Has to come before setEdit(), which overwrites the edit being recorded.
    record(m_edit);
    setEdit(next);
    afterChange();
}

void EditorModel::record(const EditDecision& previous)
{
    m_undoStack.push_back(previous);
    // A new step starts a new branch, so the undone edits can no longer be reached.
    m_redoStack.clear();
    emit undoStackChanged();
    emit redoStackChanged();
}

void EditorModel::afterChange()
{
    // An edit, undo or redo may have removed the selected clip or the crop. Selection and crop
    // mode must not outlive them.
    if (m_selection && !selectedClip())
        setSelection(std::nullopt);
    if (!m_edit.crop() && std::exchange(m_cropping, false))
        emit croppingChanged();
    rebuild();
}

std::uint64_t EditorModel::beginGesture()
{
    // A drag still open here lost its end: it is one step of its own, not the start of this one.
    interruptGesture();
    m_gestureStart = m_edit;
    // The number names this drag. liveEdit() checks it, so a late move from an earlier drag is
    // refused.
    return ++m_gesture;
}

bool EditorModel::liveEdit(std::uint64_t gesture, const EditDecision& edit)
{
    if (!inGesture(gesture))
        return false;
    // Views follow each move through editChanged, while the preview is rebuilt only when the drag
    // ends.
    setEdit(edit);
    return true;
}

void EditorModel::endGesture()
{
    if (!m_gestureStart)
        return;
    // Cleared before anything is signalled, so code reacting to the end finds no drag open and
    // cannot end it twice.
    const EditDecision start = *std::exchange(m_gestureStart, std::nullopt);
    // A drag brought back to where it began leaves no undo step.
    if (start == m_edit)
        return;
    record(start);
    afterChange();
}

void EditorModel::interruptGesture()
{
    if (!m_gestureStart)
        return;
    endGesture();
    // Tells the view that its drag was ended from outside. A plain endGesture() does not send
    // this.
    emit gestureEnded(m_gesture);
}

QObject* EditorModel::endsGestures()
{
    if (!m_gestureFilter)
        m_gestureFilter = new GestureFilter(this);
    return m_gestureFilter;
}

void EditorModel::undo()
{
    travel(m_undoStack, m_redoStack);
}

void EditorModel::redo()
{
    travel(m_redoStack, m_undoStack);
}

// Moves one step between the stacks. After edits A, B and C, undo holds A and B; undoing shows B,
// leaves A on the undo stack and puts C on the redo stack.
void EditorModel::travel(std::vector<EditDecision>& from, std::vector<EditDecision>& to)
{
    // Before the empty check, because closing a drag can add a step. Undo then takes back that
    // drag, and redo finds its stack cleared.
    interruptGesture();
    if (from.empty())
        return;
    EditDecision next = std::move(from.back());
    from.pop_back();
    to.push_back(m_edit);
    emit undoStackChanged();
    emit redoStackChanged();
    setEdit(next);
    afterChange();
}

void EditorModel::split()
{
    const double at = m_time;
    change([at](EditDecision& e) { e.split(at); });
    // Looked up after the change, as splitting alters the list of clips.
    setSelection(m_edit.clips()[m_edit.locate(at).index].id);
}

void EditorModel::deleteClip()
{
    // Without a selection the clip at the playback position is meant.
    const ClipId target = m_selection.value_or(m_edit.clips()[m_edit.locate(m_time).index].id);
    change([target](EditDecision& e) { e.deleteClip(target); });
    setSelection(std::nullopt);
}

// Playback

void EditorModel::rebuild()
{
    const int generation = ++m_generation;
    EditDecision edit = m_edit;
    if (m_cropping)
        edit.setCrop(std::nullopt);
    install(generation, std::move(edit));
}

QCoro::Task<> EditorModel::install(int generation, EditDecision edit)
{
    const std::shared_ptr<EditorModel> self = shared_from_this();
    std::shared_ptr<const PlayerItem> item;
    QCoro::Task<std::shared_ptr<const PlayerItem>> building = editor::background(editor::userInitiated(),
        [engine = m_engine, url = m_url, edit = std::move(edit)] { return engine->build(url, edit); });
    try {
        item = co_await building;
    } catch (const std::exception&) {
        co_return; // the preview keeps what it showed
    }
    // If builds 7 and 8 overlap and 7 finishes last, 7 is dropped here.
    if (generation != m_generation)
        co_return;
    // Read after the wait, so a pause or start during the build counts. The new item then gets the
    // old position and goes on playing if it was.
    const bool playing = m_isPlaying;
    m_player->replaceCurrentItem(std::move(item));
    seek(m_time);
    if (playing)
        m_player->play();
}

void EditorModel::observe(double time)
{
    const bool moving = m_player->rate() != 0;
    // While paused the position stays as seek() set it. A time that is not finite is ignored.
    if (moving && std::isfinite(time))
        setTime(time);
    setIsPlaying(m_player->rate() != 0);
}

void EditorModel::seek(double t)
{
    // Catches NaN as well as negative times, both of which become 0.
    if (!(t >= 0))
        t = 0;
    t = std::min(t, m_edit.outputDuration());
    setTime(t);
    // As a media time of 1/600 s: steps of 1/30 s add up a hair off the frame they mean (4.8 s
    // and six steps is 4.9999999999999991 s), which would show the frame before a cut.
    m_player->seek(media::secondsOfTicks(media::ticks(t)));
}

void EditorModel::togglePlay()
{
    if (m_player->rate() == 0) {
        // In an edit of 10 s, pressing play at 9.95 s or later starts from 0.
        if (m_time >= m_edit.outputDuration() - kRestartMargin)
            seek(0);
        m_player->play();
        setIsPlaying(true);
    } else {
        m_player->pause();
        setIsPlaying(false);
    }
}

void EditorModel::step(int frames)
{
    // Stepping always pauses first. A negative count goes back, and seek() keeps the result within
    // the edit.
    m_player->pause();
    setIsPlaying(false);
    seek(m_time + frames * kFrame);
}

void EditorModel::close()
{
    m_player->pause();
    if (m_observer != 0)
        m_player->removeTimeObserver(m_observer);
    // Zero stands for no observer, so a second call does not remove it again.
    m_observer = 0;
}
