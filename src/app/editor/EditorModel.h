#pragma once

#include "app/editor/EditorEngine.h"
#include "kit/ClipId.h"
#include "kit/EditDecision.h"
#include "kit/PixelSize.h"
#include "platform/media/FileIdentity.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include <qcoro/qcorotask.h>

class OverlayPanel;
class Player;

// The state of one editor window: the source movie, the edit being worked on with its undo and
// redo history, the playhead, the selection, crop mode, the export settings and results, and the
// preview player. GUI thread only; owned through std::shared_ptr (running tasks hold it too).
// Each observed field has its own change signal, sent only when the value really changes
// (thumbnails and the two stacks: on every write).
class EditorModel : public QObject, public std::enable_shared_from_this<EditorModel> {
    Q_OBJECT
public:
    enum class ExportFormat { movie, gif };
    static constexpr std::array<ExportFormat, 2> kFormats {ExportFormat::movie, ExportFormat::gif};

    struct Exported {
        std::filesystem::path url;
        EditDecision edit;
        ExportFormat format;
    };

    // Reads the movie and makes its model, whose first preview and thumbnails are still being
    // made. Throws RecError::nothingRecorded for a movie without video or shorter than
    // EditDecision::minClip, media::MediaError when the file cannot be read.
    static QCoro::Task<std::shared_ptr<EditorModel>> load(
        std::filesystem::path url, std::shared_ptr<const EditorEngine> engine = EditorEngine::standard());

    // rotation: clockwise degrees the movie's picture is shown turned by.
    EditorModel(std::filesystem::path url, double duration, PixelSize videoSize, int audioTracks,
        std::shared_ptr<const EditorEngine> engine = EditorEngine::standard(), int rotation = 0);
    ~EditorModel() override;

    const std::filesystem::path& url() const { return m_url; }
    // The file ends before its last samples (an interrupted copy): the edit covers what it holds.
    bool cutShort() const { return m_cutShort; }
    // The stored picture's size, not turned.
    PixelSize videoSize() const { return m_videoSize; }
    // The picture as shown, turned upright: what the crop, its box and the Size readout are of.
    PixelSize pictureSize() const;
    int audioTracks() const { return m_audioTracks; }
    // The edge between two source frames nearest to a source time (the source's whole frame
    // rate; 30 when it does not say): where a trim drag puts a clip's edge, so that a trimmed clip
    // keeps whole frames.
    double nearestFrameEdge(double source) const;
    const EditorEngine& engine() const { return *m_engine; }

    // The plain setter: no undo entry, no preview refresh (see liveEdit for drags).
    const EditDecision& edit() const { return m_edit; }
    void setEdit(const EditDecision& edit);
    const std::vector<EditDecision>& undoStack() const { return m_undoStack; }
    const std::vector<EditDecision>& redoStack() const { return m_redoStack; }
    const std::vector<Thumbnail>& thumbnails() const { return m_thumbnails; }
    void setThumbnails(std::vector<Thumbnail> thumbnails);
    double time() const { return m_time; }
    bool isPlaying() const { return m_isPlaying; }
    // Not none exactly while an export runs.
    const std::optional<double>& exportProgress() const { return m_exportProgress; }
    const std::optional<std::filesystem::path>& lastExport() const { return m_lastExport; }
    // The last export's failure, until the next export starts.
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<ClipId>& selection() const { return m_selection; }
    void setSelection(const std::optional<ClipId>& selection);
    // The first clip with the selected id.
    std::optional<Clip> selectedClip() const;
    ExportFormat format() const { return m_format; }
    void setFormat(ExportFormat format);
    // Switching on gives an uncropped edit a full-frame crop; switching off drops a crop that
    // covers (nearly) the whole frame. Each is one undo step; the preview is rebuilt either way.
    bool cropping() const { return m_cropping; }
    void setCropping(bool cropping);

    Player& player() const { return *m_player; }
    int generation() const { return m_generation; }
    const std::optional<Exported>& exported() const { return m_exported; }
    int exportID() const { return m_exportID; }
    OverlayPanel* sharePicker() const;

    // One undoable edit; nothing is recorded when `f` leaves the edit as it was.
    void change(const std::function<void(EditDecision&)>& f);
    void undo();
    void redo();
    // Splits the clip under the playhead and selects the clip at the playhead.
    void split();
    // Deletes the selected clip, or the clip under the playhead; clears the selection.
    void deleteClip();

    // Live drags (trim handles, crop box, volume slider; the views use them through LiveDrag). At
    // a drag's first change call beginGesture() (which records where the edit stood,
    // gestureStart()) and keep its number; write every move with liveEdit(number, decision); call
    // endGesture() when it ends: the whole drag becomes one undo step. Every undoable edit, undo,
    // redo, crop-mode switch and the start of another drag first ends a running drag and sends
    // gestureEnded(number): the drag's view drops its drag state then, and liveEdit refuses the
    // stale number, so an interrupted drag never writes over what came after it and is never
    // joined again. A drag whose end never arrives must still end: install endsGestures() on the
    // window (deactivation, hiding), and send a slider's wheel and key steps through change()
    // rather than as a drag.
    std::uint64_t beginGesture();
    bool liveEdit(std::uint64_t gesture, const EditDecision& edit);
    const std::optional<EditDecision>& gestureStart() const { return m_gestureStart; }
    bool inGesture(std::uint64_t gesture) const { return m_gestureStart && gesture == m_gesture; }
    void endGesture();
    // Ends a running drag from outside it: commits it like endGesture() and sends gestureEnded().
    void interruptGesture();
    // An event filter for a window or a drag view: ends the running drag when the watched widget
    // is deactivated, hidden or loses the mouse grab. Parented to the model.
    QObject* endsGestures();

    // Playback. Times are output seconds.
    void rebuild();
    void seek(double t);
    void togglePlay();
    void step(int frames);
    void close();
    bool closed() const { return m_observer == 0; }

    // Export and share. Each model runs one export at a time; several models may export at once.
    void exportEdit();
    // Stops every running export of every model and waits for them: what they wrote is removed,
    // and none finishes. For quitting.
    static void stopExports();
    // The new file, or none when another export of this model runs or this one failed.
    QCoro::Task<std::optional<std::filesystem::path>> exportFile(bool showCard);
    // The last export while it still matches the edit and format, else a new export without card.
    QCoro::Task<std::optional<std::filesystem::path>> currentExport();
    void share();
    void presentShare(const std::filesystem::path& file);

signals:
    void editChanged();
    void undoStackChanged();
    void redoStackChanged();
    void thumbnailsChanged();
    void timeChanged();
    void isPlayingChanged();
    void exportProgressChanged();
    void lastExportChanged();
    void errorChanged();
    void selectionChanged();
    void formatChanged();
    void croppingChanged();
    // The running drag `gesture` was ended by something other than its own release.
    void gestureEnded(std::uint64_t gesture);

private:
    void afterChange();
    // One undo step back to `previous`; the redo history ends.
    void record(const EditDecision& previous);
    // Undo or redo: the last decision of `from` becomes the edit, the edit goes onto `to`.
    void travel(std::vector<EditDecision>& from, std::vector<EditDecision>& to);
    void setTime(double time);
    void setIsPlaying(bool playing);
    void setExportProgress(const std::optional<double>& progress);
    void setLastExport(const std::optional<std::filesystem::path>& file);
    void setError(const std::optional<QString>& error);
    void observe(double time);
    QCoro::Task<> install(int generation, EditDecision edit);
    QCoro::Task<> loadThumbnails();

    const std::filesystem::path m_url;
    const PixelSize m_videoSize;
    const int m_rotation;
    const int m_audioTracks;
    int m_frameRate = 30;
    const std::shared_ptr<const EditorEngine> m_engine;
    bool m_cutShort = false;
    // The source as it was read: an export of a source changed since then would mix two movies.
    std::optional<media::FileIdentity> m_sourceIdentity;

    EditDecision m_edit;
    std::vector<EditDecision> m_undoStack;
    std::vector<EditDecision> m_redoStack;
    std::vector<Thumbnail> m_thumbnails;
    double m_time = 0;
    bool m_isPlaying = false;
    std::optional<double> m_exportProgress;
    std::optional<std::filesystem::path> m_lastExport;
    std::optional<QString> m_error;
    std::optional<ClipId> m_selection;
    ExportFormat m_format = ExportFormat::movie;
    bool m_cropping = false;
    std::unique_ptr<Player> m_player;
    std::optional<EditDecision> m_gestureStart;
    std::uint64_t m_gesture = 0;
    int m_observer = 0;
    int m_generation = 0;
    std::optional<Exported> m_exported;
    int m_exportID = 0;
    QPointer<OverlayPanel> m_sharePicker;
    QObject* m_gestureFilter = nullptr;
};
