/*
 * Draws one clip of the timeline and turns pointer input on it into changes of the model. A press
 * and release on the body goes to tap, while the two handles are child widgets that report the
 * pointer's whole distance since the press to trimMoved and finish with trimEnded. Each move works
 * the trim out afresh from the edit as it stood when the gesture began, so the steps of a drag
 * never add up. The clip, its index and its width come from setClip; the selection and thumbnails
 * are read from the model at each paint.
 */
#include "app/editor/ClipView.h"

#include "app/editor/EditorColors.h"
#include "app/editor/EditorModel.h"
#include "app/editor/Filmstrip.h"
#include "kit/Clock.h"

#include <algorithm>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The strip on a clip's edge that trims it: a white capsule the pointer turns into a resize
// cursor over. A drag starts after one point of movement; a press without one is a click on the
// clip.
class TrimHandle : public QWidget {
public:
    static constexpr double kCapsuleWidth = 4;
    static constexpr double kCapsuleHeight = 28;
    static constexpr double kMinimumDistance = 1;

    TrimHandle(ClipView& clip, ClipView::Edge edge)
        : QWidget(&clip)
        , m_clip(clip)
        , m_edge(edge)
    {
        setCursor(Qt::SizeHorCursor);
    }

    // Moves are ignored from here on, and the release only returns the handle to idle: it neither
    // ends a trim nor counts as a click.
    void cancel() { m_state = State::cancelled; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF capsule(0, 0, kCapsuleWidth, kCapsuleHeight);
        capsule.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 84));
        painter.drawRoundedRect(capsule.adjusted(-1, -1, 1, 1), 3, 3);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(capsule, kCapsuleWidth / 2, kCapsuleWidth / 2);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_clip.trimEnded(); // a drag whose release went astray ends before the next begins
        // Taken in global coordinates, because the handle itself moves when the view is resized
        // during a trim.
        m_press = event->globalPosition();
        m_state = State::pressed;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_state == State::idle || m_state == State::cancelled)
            return;
        if (!(event->buttons() & Qt::LeftButton)) {
            // Released where this handle did not hear it.
            if (std::exchange(m_state, State::idle) == State::dragging)
                m_clip.trimEnded();
            return;
        }
        const double dx = event->globalPosition().x() - m_press.x();
        if (m_state == State::pressed) {
            // Movement in any direction counts towards the threshold, though only the horizontal
            // part trims. A move of 0.6 both ways is 0.85 long and still leaves a press. The
            // threshold is not taken off dx afterwards.
            if (QLineF(m_press, event->globalPosition()).length() < kMinimumDistance)
                return;
            m_state = State::dragging;
        }
        m_clip.trimMoved(m_edge, dx);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The state is idle before the clip is called. A cancelled drag matches neither branch
        // below.
        const State state = std::exchange(m_state, State::idle);
        if (state == State::dragging)
            m_clip.trimEnded();
        else if (state == State::pressed)
            m_clip.tap(mapTo(&m_clip, event->position().toPoint()).x());
    }

private:
    enum class State { idle, pressed, dragging, cancelled };

    ClipView& m_clip;
    ClipView::Edge m_edge;
    QPointF m_press;
    State m_state = State::idle;
};

// The callback uses both handles, so they have to be made before m_drag; the member order in the
// class ensures that. They get their places in resizeEvent.
ClipView::ClipView(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_leading(new TrimHandle(*this, Edge::leading))
    , m_trailing(new TrimHandle(*this, Edge::trailing))
    // A drag ended by an undo or another edit stops here; the handle waits for its release.
    , m_drag(model, [this] {
        m_trimScale.reset();
        m_leading->cancel();
        m_trailing->cancel();
    })
{
    m_drag.watch(*m_leading);
    m_drag.watch(*m_trailing);
    connect(&model, &EditorModel::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(&model, &EditorModel::thumbnailsChanged, this, qOverload<>(&QWidget::update));
}

void ClipView::setClip(const Clip& clip, int index, double width)
{
    // Compared before m_clip is overwritten. The empty tool tip is tested too, because a first
    // clip may have the same span as the default one.
    const bool spanChanged = clip.start != m_clip.start || clip.end != m_clip.end;
    m_clip = clip;
    m_index = index;
    m_width = width;
    if (spanChanged || toolTip().isEmpty()) {
        setToolTip(QString::fromStdString(Clock::text(clip.start)) + QStringLiteral(" to ")
            + QString::fromStdString(Clock::text(clip.end)) + QStringLiteral(" of the recording"));
    }
    update();
}

// The check for a finite width comes before lround, which has no defined result for infinity or
// NaN. A width of 120.4 gives 120 + 2 = 122, and a width of 3 is raised to 8 and gives 10.
int ClipView::paddedWidth() const
{
    const double drawn = std::isfinite(m_width) ? std::max(m_width, kMinimumWidth) : kMinimumWidth;
    return static_cast<int>(std::lround(drawn)) + 2 * kPadding;
}

bool ClipView::selected() const
{
    return m_model.selection() == m_clip.id;
}

QWidget* ClipView::handle(Edge edge) const
{
    return edge == Edge::leading ? static_cast<QWidget*>(m_leading) : m_trailing;
}

double ClipView::tapTime(const EditDecision& edit, int index, const Clip& clip, double width, double x)
{
    const std::vector<double> starts = edit.clipStarts();
    const double t0 = index >= 0 && index < static_cast<int>(starts.size()) ? starts[index] : 0;
    return t0 + (x / std::max(width, 1.0)) * (clip.end - clip.start) / edit.speed();
}

void ClipView::tap(double x)
{
    m_model.setSelection(m_clip.id);
    m_model.seek(tapTime(m_model.edit(), m_index, m_clip, m_width, x));
}

void ClipView::trimMoved(Edge edge, double dx)
{
    // dx is the whole movement since the press, so it has to be applied to the edges as they were
    // before the drag. Adding it to edges already trimmed would count the movement again with each
    // event.
    const EditDecision base = m_drag.running() ? *m_model.gestureStart() : m_model.edit();
    const Clip mine = m_clip;
    if (!m_trimScale) {
        // A clip of 10 s at speed 2 drawn 200 points wide gives 200 / 5 = 40 points per output
        // second. The value is kept for the whole drag, so a change of the clip's width does not
        // alter how far the pointer trims.
        const double scale = m_width / ((mine.end - mine.start) / base.speed());
        // A clip without width gives no scale; the drag then does nothing.
        if (!std::isfinite(scale) || scale <= 0)
            return;
        m_trimScale = scale;
    }
    const auto found = std::find_if(
        base.clips().begin(), base.clips().end(), [&](const Clip& c) { return c.id == mine.id; });
    if (found == base.clips().end())
        return;
    const Clip c = *found;
    const double trimScale = *m_trimScale;
    m_model.setSelection(mine.id);
    // From output back to source time: at speed 2 and 40 points per second, 20 points are 2 * 20 /
    // 40 = 1 s of the source.
    const double delta = base.speed() * dx / trimScale;
    // Reached only after the returns above, so a move that cannot trim does not start a drag.
    EditDecision e = m_drag.start();
    // A point of the timeline is seldom a whole frame: an edge between frames would leave a clip
    // of a fraction of a frame more or less than it looks (its length read a second short, a
    // short frame at the join of a cut).
    if (edge == Edge::leading)
        e.trim(mine.id, m_model.nearestFrameEdge(c.start + delta), std::nullopt);
    else
        e.trim(mine.id, std::nullopt, m_model.nearestFrameEdge(c.end + delta));
    m_drag.move(e);
}

void ClipView::trimEnded()
{
    // The next drag measures its scale anew, from the width the clip has by then.
    m_trimScale.reset();
    m_drag.end();
}

void ClipView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF drawn = QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0);
    QPainterPath shape;
    shape.addRoundedRect(drawn, kCornerRadius, kCornerRadius);
    // The clip path is for the filmstrip alone; restore lifts it before the border is drawn.
    painter.save();
    painter.setClipPath(shape);
    Filmstrip::paint(painter, drawn, m_model.thumbnails(), m_clip, palette());
    painter.restore();
    const bool isSelected = selected();
    const double line = isSelected ? 3 : 1;
    const QColor color = isSelected ? EditorColors::accent(palette()) : EditorColors::separator(palette());
    // Along the inside of the edge.
    const QRectF inner = drawn.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(color, line));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path is inset by half the line and its radius shrinks
    // by the same amount. With a line of 3 the radius is 6.5, and the outer side of the stroke
    // keeps the radius of 8 that the filmstrip is cut to.
    painter.drawRoundedRect(inner, kCornerRadius - line / 2, kCornerRadius - line / 2);
}

void ClipView::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button while the left one is held clears the flag, so the left release that
    // follows is no click.
    m_pressed = event->button() == Qt::LeftButton;
}

void ClipView::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is taken only by a left release; letting go of another button leaves it as it is.
    if (event->button() != Qt::LeftButton || !std::exchange(m_pressed, false))
        return;
    if (rect().contains(event->position().toPoint()))
        tap(event->position().x());
}

void ClipView::resizeEvent(QResizeEvent*)
{
    placeHandles();
}

void ClipView::placeHandles()
{
    // Both handles lie inside the padding, against the drawn edges. In a view 122 wide they start
    // at 1 and at 122 - 1 - 12 = 109.
    m_leading->setGeometry(kPadding, 0, kHandleWidth, height());
    m_trailing->setGeometry(width() - kPadding - kHandleWidth, 0, kHandleWidth, height());
}
