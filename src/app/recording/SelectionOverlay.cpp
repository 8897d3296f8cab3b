#include "app/recording/SelectionOverlay.h"

#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/PickerView.h"
#include "platform/capture/CaptureError.h"
#include "platform/capture/ShareableContent.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QScreen>

namespace {

// Resumes pick() with what finish() was given.
class Waiting {
public:
    Waiting(std::coroutine_handle<>& continuation, std::optional<Selection>& result)
        : m_continuation(continuation)
        , m_result(result)
    {
    }
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { m_continuation = waiting; }
    // Read on resumption, so resumeWaiting() has to store the result before the handle runs.
    std::optional<Selection> await_resume() const { return m_result; }

private:
    std::coroutine_handle<>& m_continuation;
    std::optional<Selection>& m_result;
};

// The smallest rectangle of whole points that holds both corners.
Rect integral(Rect::Point a, Rect::Point b)
{
    // Rounds outwards, whichever way the drag went: corners (10.4, 20.6) and (3.2, 50.1) give x 3
    // to 11 and y 20 to 51, so 8 × 31.
    const double minX = std::floor(std::min(a.x, b.x));
    const double minY = std::floor(std::min(a.y, b.y));
    const double maxX = std::ceil(std::max(a.x, b.x));
    const double maxY = std::ceil(std::max(a.y, b.y));
    return {minX, minY, maxX - minX, maxY - minY};
}

// The point moved onto the nearest point of the frame.
Rect::Point within(const Rect& frame, Rect::Point point)
{
    return {std::clamp(point.x, frame.minX(), frame.maxX()), std::clamp(point.y, frame.minY(), frame.maxY())};
}

bool contains(const Rect& rect, Rect::Point point)
{
    return point.x >= rect.minX() && point.x <= rect.maxX() && point.y >= rect.minY()
        && point.y <= rect.maxY();
}

} // namespace

SelectionOverlay& SelectionOverlay::shared()
{
    static SelectionOverlay* overlay = new SelectionOverlay;
    return *overlay;
}

void SelectionOverlay::setDragRect(const std::optional<Rect>& rect)
{
    m_dragRect = rect;
    redraw();
}

void SelectionOverlay::setHovered(const std::optional<PickableWindow>& window)
{
    m_hovered = window;
    redraw();
}

QCoro::Task<std::optional<Selection>> SelectionOverlay::pick(Mode mode)
{
    // Only one pick waits at a time; an earlier one still waiting ends as cancelled.
    resumeWaiting(std::nullopt);
    // Runs before the handle is stored, so nothing in open() may call finish(): it would find no
    // waiter, and this pick would then stay suspended.
    open(mode);
    co_return co_await Waiting(m_continuation, m_result);
}

void SelectionOverlay::open(Mode mode)
{
    m_mode = mode;
    // Taken once per pick, so hit tests use the frames as they were at opening. In area mode the
    // list stays empty.
    m_windows = mode == Mode::window ? windowList() : std::vector<PickableWindow>();
    m_dragStart.reset();
    setDragRect(std::nullopt);
    setHovered(std::nullopt);

    // Panels left over from a picker that was never finished would stay on screen for good.
    for (OverlayPanel* stale : m_panels) {
        stale->orderOut();
        stale->deleteLater();
    }
    m_panels.clear();

    const bool translucent = OverlayPanel::translucent();
    const QList<QScreen*> screens = Screens::all();
    // All screens are grabbed before the first panel is shown, so no panel ends up in a backdrop.
    // With translucency an empty pixmap takes each place, which keeps the indexes in step with the
    // screens.
    std::vector<QPixmap> screenshots;
    for (QScreen* screen : screens)
        screenshots.push_back(translucent ? QPixmap() : screen->grabWindow(0));
    for (qsizetype i = 0; i < screens.size(); ++i) {
        auto* panel = new OverlayPanel(Screens::frame(screens[i]), OverlayPanel::kScreenSaver, false);
        // Without tracking, Qt reports moves only while a button is held.
        panel->setMouseTracking(true);
        panel->host(new PickerView(*this, screenshots[static_cast<std::size_t>(i)]), false);
        panel->orderFrontRegardless();
        m_panels.push_back(panel);
    }
    HotkeyCenter::shared().grabEscape([] { SelectionOverlay::shared().finish(std::nullopt); });
    // Highlights the window already under the pointer, before the mouse first moves.
    if (mode == Mode::window)
        updateHover(Screens::mouseLocation());
}

void SelectionOverlay::finish(const std::optional<Selection>& selection)
{
    HotkeyCenter::shared().releaseEscape();
    for (OverlayPanel* panel : m_panels) {
        panel->orderOut();
        panel->deleteLater(); // a panel's own event handler may be what finishes the picker
    }
    m_panels.clear();
    resumeWaiting(selection);
}

void SelectionOverlay::resumeWaiting(const std::optional<Selection>& selection)
{
    if (!m_continuation)
        return;
    // Emptying the member first makes a second finish() harmless; resuming the same suspension
    // twice would be undefined behaviour.
    const std::coroutine_handle<> waiting = std::exchange(m_continuation, {});
    m_result = selection;
    // From the event loop, so the waiting start does not run inside a picker view's event.
    QMetaObject::invokeMethod(
        qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

void SelectionOverlay::redraw()
{
    for (OverlayPanel* panel : m_panels) {
        for (PickerView* view : panel->findChildren<PickerView*>())
            view->update();
    }
}

void SelectionOverlay::updateHover(Rect::Point point)
{
    // Where windows overlap, the first match in list order wins.
    const auto found = std::find_if(m_windows.begin(), m_windows.end(),
        [point](const PickableWindow& w) { return contains(w.frame, point); });
    if (found != m_windows.end()) {
        // Moving within the same window changes nothing, so the panels are not repainted for it.
        if (!m_hovered || m_hovered->id != found->id)
            setHovered(*found);
    } else if (m_hovered) {
        setHovered(std::nullopt);
    }
}

std::vector<SelectionOverlay::PickableWindow> SelectionOverlay::windowList()
{
    std::vector<PickableWindow> result;
    try {
        for (const capture::Window& window : capture::ShareableContent::query().pickable()) {
            const QRect& f = window.frame;
            result.push_back({window.id, Screens::fromRoot(Rect(f.x(), f.y(), f.width(), f.height()))});
        }
    } catch (const capture::CaptureError&) {
        // No window list: window mode then highlights nothing and ends only by Esc or Stop.
    }
    return result;
}

void SelectionOverlay::press(Rect::Point point)
{
    if (m_mode == Mode::area) {
        m_dragStart = point;
        // An area lies on one screen: the drag keeps to the one where it began, so that the size
        // shown, the outline and the movie agree.
        std::vector<Rect> frames;
        for (const QScreen* screen : Screens::all())
            frames.push_back(Screens::frame(screen));
        const std::optional<std::size_t> index = Screens::indexWithPoint(frames, point);
        m_dragScreen = index ? std::optional<Rect>(frames[*index]) : std::nullopt;
        setDragRect(std::nullopt);
        return;
    }
    updateHover(point);
    if (m_hovered)
        finish(Selection::window(m_hovered->id));
}

void SelectionOverlay::drag(Rect::Point point)
{
    if (m_mode == Mode::area && m_dragStart)
        setDragRect(integral(*m_dragStart, m_dragScreen ? within(*m_dragScreen, point) : point));
}

void SelectionOverlay::release()
{
    if (m_mode != Mode::area)
        return;
    // Both sides must reach the minimum. A plain click or a thin drag is dropped instead, and the
    // picker stays open for another try.
    if (m_dragRect && m_dragRect->width() >= kMinimumSide && m_dragRect->height() >= kMinimumSide) {
        finish(Selection::area(*m_dragRect));
        return;
    }
    m_dragStart.reset();
    setDragRect(std::nullopt);
}
