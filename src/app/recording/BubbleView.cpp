/*
 * Shows the camera's latest picture in a round window and turns pointer input into new frames for
 * the bubble's panel. A drag runs from pressAt() through dragTo() to release(), with the state at
 * the press held in m_dragStart; wheel, pinch and menu all end in resizeTo(). New frames go
 * through the Bubble helpers together with the container, and the result is saved when a drag ends
 * or after each single resize.
 */
#include "app/recording/BubbleView.h"

#include "app/panels/Glass.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/CameraBubble.h"
#include "kit/Bubble.h"
#include "platform/capture/CameraFeed.h"

#include <cmath>
#include <QContextMenuEvent>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kBorder = 2;

struct Preset {
    const char* title;
    double diameter;
};
constexpr Preset kPresets[]
    = {{"Small", Bubble::small}, {"Medium", Bubble::medium}, {"Large", Bubble::large}};

double distance(Rect::Point a, Rect::Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

Rect::Point centre(const Rect& rect)
{
    return {rect.midX(), rect.midY()};
}

} // namespace

BubbleView::BubbleView(CameraBubble& bubble, QWidget* parent)
    : QWidget(parent)
    , m_bubble(bubble)
{
    // The view is the connection's context, so frames stop arriving once it is gone.
    connect(&bubble.feed(), &capture::CameraFeed::frame, this, [this](const QImage& image) {
        m_picture = image;
        update();
    });
}

void BubbleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half the border in on each side, so the whole width of the ring fits inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    painter.setClipPath(Glass::circle(rect()));
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) {
        // Fill the square: the picture's middle square, mirrored like a looking glass.
        const int side = std::min(m_picture.width(), m_picture.height());
        // A picture of 1280 by 720 gives a square of 720 that starts at x 280.
        const QRect middle((m_picture.width() - side) / 2, (m_picture.height() - side) / 2, side, side);
        painter.drawImage(QRectF(rect()), m_picture.copy(middle).mirrored(true, false));
    }
    // The ring is drawn without the clip, which would otherwise cut into its outer edge.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(255 * 0.85)), kBorder));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
}

void BubbleView::resizeEvent(QResizeEvent*)
{
    // The window's shape does not follow its size by itself, so it is set again each time.
    OverlayPanel::setShape(*this, Glass::circle(rect()));
}

void BubbleView::pressAt(Rect::Point mouse)
{
    const Rect frame = m_bubble.panel()->frame();
    // At a width of 160 the radius is 80, so a press more than 68 from the centre resizes. The
    // panel must exist by now.
    const bool resizing = distance(mouse, centre(frame)) > frame.width() * 0.5 - kRim;
    m_dragStart = DragStart {mouse, frame, resizing};
}

void BubbleView::dragTo(Rect::Point mouse)
{
    OverlayPanel* panel = m_bubble.panel();
    if (!m_dragStart || !panel)
        return;
    if (m_dragStart->resizing) {
        // Measured from the centre at the press, so the rim follows the pointer: 90 points away
        // asks for a diameter of 180.
        const double diameter = 2 * distance(mouse, centre(m_dragStart->frame));
        panel->setFrame(Bubble::resized(panel->frame(), diameter, m_bubble.container()));
    } else {
        // Starts from the frame at the press, not the current one, so steps do not add up and a
        // bubble held back by the container meets the pointer again at the same grip.
        Rect moved = m_dragStart->frame;
        moved.origin.x += mouse.x - m_dragStart->mouse.x;
        moved.origin.y += mouse.y - m_dragStart->mouse.y;
        panel->setFrame(Bubble::keep(moved, m_bubble.container()));
    }
}

void BubbleView::release()
{
    // Ends the drag, so later moves do nothing until the next press.
    m_dragStart.reset();
    m_bubble.save();
}

void BubbleView::resizeTo(double diameter)
{
    if (OverlayPanel* panel = m_bubble.panel())
        panel->setFrame(Bubble::resized(panel->frame(), diameter, m_bubble.container()));
    m_bubble.save();
}

void BubbleView::scrollBy(double delta)
{
    resizeTo(width() + delta);
}

void BubbleView::magnify(double magnification)
{
    // Relative to the present width: 0.1 at 200 gives 220.
    resizeTo(width() * (1 + magnification));
}

void BubbleView::pickSize(double diameter)
{
    resizeTo(diameter);
}

void BubbleView::hideCamera()
{
    OverlayPanel* panel = m_bubble.panel();
    // A bubble that is already hidden leaves the feed alone.
    if (!panel || !panel->isVisible())
        return;
    panel->orderOut();
    m_bubble.feed().stop();
}

QMenu* BubbleView::makeMenu()
{
    auto* menu = new QMenu(this);
    // The menu deletes itself on closing, so each request builds a new one with fresh check marks.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Compared in whole points, so a fraction left by a drag does not hide a match.
    const auto whole = static_cast<qint64>(width());
    for (const Preset& preset : kPresets) {
        QAction* item = menu->addAction(preset.title);
        item->setCheckable(true);
        item->setChecked(whole == static_cast<qint64>(preset.diameter));
        item->setData(preset.diameter);
        connect(item, &QAction::triggered, this, [this, diameter = preset.diameter] { pickSize(diameter); });
    }
    menu->addSeparator();
    connect(menu->addAction("Hide Camera"), &QAction::triggered, this, &BubbleView::hideCamera);
    return menu;
}

void BubbleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(Screens::mouseLocation());
}

void BubbleView::mouseMoveEvent(QMouseEvent*)
{
    dragTo(Screens::mouseLocation());
}

void BubbleView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        release();
}

void BubbleView::wheelEvent(QWheelEvent* event)
{
    // Touchpads report points; a wheel notch (15 degrees) counts as 15 points.
    const double delta
        = event->pixelDelta().isNull() ? event->angleDelta().y() / 8.0 : event->pixelDelta().y();
    scrollBy(delta);
}

void BubbleView::contextMenuEvent(QContextMenuEvent* event)
{
    makeMenu()->popup(event->globalPos());
}

bool BubbleView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnify(gesture->value());
            return true;
        }
    }
    // Everything else must go on to QWidget, which calls the mouse, wheel and paint handlers
    // above.
    return QWidget::event(event);
}
