#pragma once

#include "kit/Rect.h"

#include <functional>
#include <optional>
#include <QtGlobal>
#include <vector>

class OverlayPanel;

// A second client of the test's X server: synthetic input through XTest and what the server
// says about windows, independent of what Qt believes.
namespace panels_test {

// Pointer and keys, in global points (converted to the root through Screens). Each call lets
// the event loop run briefly afterwards so the program sees the events one by one.
void movePointer(Rect::Point point);
void pressButton();
void releaseButton();
void drag(Rect::Point from, Rect::Point to);
void click(Rect::Point point);
void pressEscape();

// _NET_ACTIVE_WINDOW of the root; 0 when none is active.
quint32 activeWindow();
// The capture mark of a window: none when unmarked.
std::optional<bool> capturable(quint32 window);
bool overrideRedirect(quint32 window);
// The root's child that holds the window (its window-manager frame, or the window itself).
bool viewable(quint32 window);
quint32 topLevelOf(quint32 window);
// The root's children, bottom to top.
std::vector<quint32> stackingOrder();
// A plain window of another client, or a dock like a desktop's panel, mapped and managed by the
// window manager; the frame is in X root coordinates. Destroyed with the returned handle.
class ForeignWindow {
public:
    enum class Kind { plain, dock };
    ForeignWindow(int x, int y, int width, int height, Kind kind = Kind::plain);
    ~ForeignWindow();
    quint32 id() const { return m_id; }

private:
    quint32 m_id = 0;
};

} // namespace panels_test
