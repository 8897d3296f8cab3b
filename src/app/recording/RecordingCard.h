#pragma once

#include "app/panels/OverlayPanel.h"
#include "app/recording/Recording.h"

#include <optional>
#include <QObject>
#include <QPointer>

class HideTask;
class OverlayPanel;
namespace desktop {
class Pasteboard;
}

// The card in the bottom-right corner of the screen after a recording is saved or a movie is
// exported: the movie's thumbnail with its length, and Edit, Copy, Share, Show in Finder and
// Close. It hides 8 s after it is shown unless the pointer rests on it.
class RecordingCard : public QObject {
    Q_OBJECT
public:
    static RecordingCard& shared();

    // Observed (recordingChanged, on every assignment).
    const std::optional<Recording>& recording() const { return m_recording; }
    OverlayPanel* panel() const { return m_panel; }
    HideTask& hideTask() const { return *m_hideTask; }
    // The share picker last opened from the card; replaced by the next Share, and closed when the
    // card hides, closes or shows another movie.
    OverlayPanel* sharePicker() const { return m_sharePicker.data(); }
    // Observed (hoveringChanged, only on change). Every assignment acts: true holds the card,
    // false starts a full 8 s again.
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);

    void show(const Recording& recording);
    // Puts the movie's file on the board and says "Copied".
    void copy(desktop::Pasteboard& pasteboard);
    // Hides the card at once and asks for the movie to be opened in the editor.
    void edit();
    // Opens the share picker above the card; the card stays up while it is open.
    void share();
    // Selects the movie in the file manager.
    void reveal();
    // What the Close button does: hide at once, no fade.
    void close();

signals:
    void recordingChanged();
    void hoveringChanged();
    // Edit was pressed for this movie; the editor opens it.
    void editRequested(const QString& path);

private:
    RecordingCard();

    void scheduleHide();
    void closeSharePicker();

    std::optional<Recording> m_recording;
    OverlayPanel* m_panel = nullptr;
    HideTask* m_hideTask;
    QPointer<OverlayPanel> m_sharePicker;
    bool m_hovering = false;
};
