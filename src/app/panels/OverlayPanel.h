#pragma once

#include "kit/Rect.h"

#include <QWidget>

class QPainterPath;

// A floating surface around a recording: a frameless top-level window that never takes focus
// and never becomes the active window (the window manager does not manage it), kept above
// ordinary windows and stacked among the program's panels by its level. It is left out of
// screen capture unless snapshot mode is on when it is made.
class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFloating = 3;
    static constexpr int kStatusBar = 25;
    static constexpr int kScreenSaver = 1000;

    // frame: the content rectangle in global points.
    OverlayPanel(const Rect& frame, int level, bool clickThrough);
    ~OverlayPanel() override;

    // Makes the view the panel's content, replacing an earlier one. With fit the panel takes the
    // view's preferred size (at most 4096 points each way); returns the panel's size.
    Rect::Size host(QWidget* view, bool fit);

    Rect frame() const;
    void setFrame(const Rect& frame);
    void setFrameOrigin(Rect::Point origin);

    // Shows the panel above the program's lower-level panels and every ordinary window,
    // without activating anything.
    void orderFrontRegardless();
    void orderOut();

    double alphaValue() const;
    void setAlphaValue(double alpha);

    int level() const { return m_level; }
    bool clickThrough() const { return m_clickThrough; }
    quint32 windowNumber() const;

    bool isCapturable() const { return m_capturable; }
    void setCapturable(bool capturable);

    // Limits the window to a shape in its own coordinates. Without a compositor this is what makes
    // round and dashed panels round and dashed; clicks outside the shape reach the windows below.
    void setShape(const QPainterPath& shape);
    // The same for the panel that holds the view, with the shape in the view's coordinates.
    static void setShape(QWidget& view, const QPainterPath& shape);

    // Whether the panels are drawn translucent (a compositing manager runs).
    static bool translucent();

private:
    static void restack();
    static void keepOnTop();

    int m_level;
    bool m_clickThrough;
    bool m_capturable = false;
};
