/*
 * Implements the floating panels as X11 windows outside the window manager's control. The
 * constructor prepares the native window and enters it in a shared list; from that list restack()
 * raises the visible panels in level order, both when one is shown and when another window is
 * found to cover one. Frames come in as global points and are turned into Qt's coordinates through
 * Screens.
 */
#include "app/panels/OverlayPanel.h"

#include "app/panels/Screens.h"
#include "app/settings/Snapshot.h"
#include "platform/capture/Capturable.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/StackingWatch.h"

#include <algorithm>
#include <cmath>
#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <vector>

namespace {

constexpr int kMaxFit = 4096;

// Every panel alive, in the order made; the stacking order is rebuilt from it.
std::vector<OverlayPanel*>& livePanels()
{
    static std::vector<OverlayPanel*> panels;
    return panels;
}

} // namespace

OverlayPanel::OverlayPanel(const Rect& frame, int level, bool clickThrough)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint
            | (clickThrough ? Qt::WindowTransparentForInput : Qt::WindowFlags()))
    , m_level(level)
    , m_clickThrough(clickThrough)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    // The translucent attribute has to be set before winId() creates the native window, because
    // the window's visual is chosen then.
    if (translucent())
        setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFrame(frame);
    winId(); // the native window exists from here on, so it can be marked before it is shown
    setCapturable(Snapshot::dir().has_value());
    livePanels().push_back(this);
    // One watch serves every panel, from the first one on.
    static const QMetaObject::Connection watch
        = connect(&x11::StackingWatch::shared(), &x11::StackingWatch::restacked, &OverlayPanel::keepOnTop);
}

OverlayPanel::~OverlayPanel()
{
    // keepOnTop() and restack() follow the pointers in this list, so a destroyed panel must leave
    // it.
    std::erase(livePanels(), this);
}

Rect::Size OverlayPanel::host(QWidget* view, bool fit)
{
    auto* box = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Out of the panel at once; deleted later, since its own event may be what replaces it.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that item does not delete its widget.
        delete item;
    }
    box->addWidget(view);
    if (!fit)
        return {frame().width(), frame().height()};
    // A view without a layout or a hint of its own reports an invalid size hint, so its minimum
    // size stands in. The bounds then apply in order: a hint of 5000 by 0 with no limits of the
    // view's own ends as 4096 by 1.
    const QSize hint = view->sizeHint().isValid() ? view->sizeHint() : view->minimumSize();
    const QSize size = hint.expandedTo(view->minimumSize())
                           .boundedTo(view->maximumSize())
                           .boundedTo(QSize(kMaxFit, kMaxFit))
                           .expandedTo(QSize(1, 1));
    view->resize(size);
    // The size stays pinned until setFrame() lifts the limits.
    setFixedSize(size);
    return {static_cast<double>(size.width()), static_cast<double>(size.height())};
}

Rect OverlayPanel::frame() const
{
    return Screens::fromQt(QRectF(geometry()));
}

void OverlayPanel::setFrame(const Rect& frame)
{
    const QRectF qt = Screens::toQt(frame);
    // A width or height that rounds to 0, such as 0.3, is raised to 1.
    const QRect rounded(static_cast<int>(std::lround(qt.x())), static_cast<int>(std::lround(qt.y())),
        std::max(1, static_cast<int>(std::lround(qt.width()))),
        std::max(1, static_cast<int>(std::lround(qt.height()))));
    // A fitted panel has a fixed size, and setGeometry() would be held to it if the limits were
    // not lifted first.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(rounded);
}

void OverlayPanel::setFrameOrigin(Rect::Point origin)
{
    const Rect current = frame();
    // The origin is the lower left corner with y growing upwards, while move() wants the upper
    // left: origin y 100 and height 80 put the top edge at 180.
    const QPointF topLeft = Screens::toQt(Rect::Point {origin.x, origin.y + current.height()});
    move(static_cast<int>(std::lround(topLeft.x())), static_cast<int>(std::lround(topLeft.y())));
}

void OverlayPanel::orderFrontRegardless()
{
    show();
    // Has to follow show(), since restack() passes over hidden panels.
    restack();
}

void OverlayPanel::orderOut()
{
    hide();
}

double OverlayPanel::alphaValue() const
{
    return windowOpacity();
}

void OverlayPanel::setAlphaValue(double alpha)
{
    setWindowOpacity(alpha);
}

quint32 OverlayPanel::windowNumber() const
{
    return static_cast<quint32>(winId());
}

void OverlayPanel::setCapturable(bool capturable)
{
    m_capturable = capturable;
    capture::setCapturable(winId(), capturable);
}

void OverlayPanel::setShape(const QPainterPath& shape)
{
    // The mask is made for the panel's present size, so a panel that is resized needs its shape
    // set again. Pixels left at color0 are cut from the window.
    QBitmap bitmap(size());
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    // A mask has one bit per pixel and cannot hold soft edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(shape, Qt::color1);
    painter.end();
    setMask(bitmap);
}

void OverlayPanel::setShape(QWidget& view, const QPainterPath& shape)
{
    // Does nothing while the view is not inside a panel, for instance before host() has placed it.
    // A view at (10, 20) in the panel has its shape moved by that much.
    if (auto* panel = qobject_cast<OverlayPanel*>(view.window()))
        panel->setShape(shape.translated(view.mapTo(panel, QPoint(0, 0))));
}

bool OverlayPanel::translucent()
{
    return x11::compositorRunning();
}

// Another client's window was mapped or raised: when it now lies above a visible panel, the
// panels are raised again.
void OverlayPanel::keepOnTop()
{
    std::vector<quint32> ours;
    for (const OverlayPanel* panel : livePanels()) {
        if (panel->isVisible())
            ours.push_back(panel->windowNumber());
    }
    if (ours.empty())
        return;
    const std::vector<quint32> order = x11::StackingWatch::topLevels();
    // The list is read from the bottom of the stack up. In A, P1, B, P2, with P1 and P2 ours, the
    // search stops at P1 and finds B above it, so the panels are raised; in A, B, P1, P2 nothing
    // foreign follows and they stay. If no panel is in the list the range is empty and nothing
    // happens.
    const auto lowest = std::find_first_of(order.begin(), order.end(), ours.begin(), ours.end());
    const bool covered = std::any_of(lowest, order.end(),
        [&](quint32 window) { return std::find(ours.begin(), ours.end(), window) == ours.end(); });
    // Raising only when covered keeps an order that is already right from causing more restacking.
    if (covered)
        restack();
}

// X has no window levels: the program keeps its own order by raising its visible panels,
// lowest level first, whenever one is shown.
void OverlayPanel::restack()
{
    std::vector<OverlayPanel*> visible;
    std::copy_if(livePanels().begin(), livePanels().end(), std::back_inserter(visible),
        [](const OverlayPanel* panel) { return panel->isVisible(); });
    // The last one raised ends on top. The stable sort keeps panels of equal level in the order
    // made: levels 25, 3, 25 are raised as 3, first 25, second 25.
    std::stable_sort(visible.begin(), visible.end(),
        [](const OverlayPanel* a, const OverlayPanel* b) { return a->m_level < b->m_level; });
    for (OverlayPanel* panel : visible)
        panel->raise();
}
