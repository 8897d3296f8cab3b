#pragma once

#include "app/recording/Selection.h"
#include "kit/Rect.h"

#include <coroutine>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <vector>

class OverlayPanel;

// The picker before an area or window recording: every screen is dimmed by a click-catching
// panel; in area mode the user drags a rectangle, in window mode clicks another application's
// window. Esc, or the recorder's stop command, cancels.
class SelectionOverlay : public QObject {
    Q_OBJECT
public:
    enum class Mode { area, window };
    struct PickableWindow {
        quint32 id = 0;
        Rect frame; // global points
    };

    // A drag smaller than this either way is discarded.
    static constexpr double kMinimumSide = 8;

    static SelectionOverlay& shared();

    Mode mode() const { return m_mode; }
    const std::vector<OverlayPanel*>& panels() const { return m_panels; }
    const std::vector<PickableWindow>& windows() const { return m_windows; }
    const std::optional<Rect::Point>& dragStart() const { return m_dragStart; }
    const std::optional<Rect>& dragRect() const { return m_dragRect; }
    void setDragRect(const std::optional<Rect>& rect);
    const std::optional<PickableWindow>& hovered() const { return m_hovered; }
    // A pick() waits for the picker to finish.
    bool isWaiting() const { return static_cast<bool>(m_continuation); }

    // Opens the picker and waits until it finishes; none when it was cancelled.
    QCoro::Task<std::optional<Selection>> pick(Mode mode);
    void open(Mode mode);
    // Closes the picker and hands the selection to a waiting pick(); with nobody waiting it only
    // closes.
    void finish(const std::optional<Selection>& selection);
    void redraw();
    // point: global points.
    void updateHover(Rect::Point point);
    // The windows of other applications that can be picked, front to back.
    static std::vector<PickableWindow> windowList();

    // The picker views' pointer handling, with the pointer in global points.
    void press(Rect::Point point);
    void drag(Rect::Point point);
    void release();

private:
    SelectionOverlay() = default;

    void setHovered(const std::optional<PickableWindow>& window);
    void resumeWaiting(const std::optional<Selection>& selection);

    Mode m_mode = Mode::area;
    std::vector<OverlayPanel*> m_panels;
    std::vector<PickableWindow> m_windows;
    std::optional<Rect::Point> m_dragStart;
    std::optional<Rect> m_dragScreen; // the frame of the screen where the drag began
    std::optional<Rect> m_dragRect;
    std::optional<PickableWindow> m_hovered;
    std::coroutine_handle<> m_continuation;
    std::optional<Selection> m_result;
};
