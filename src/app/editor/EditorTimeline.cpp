/*
 * Lays out the edited movie as one row fitted to the widget's width. Edit and time live in the
 * model: a ruler scrub goes there as a seek, and the playhead moves once the model reports the new
 * time. An edit or a resize runs the full relayout, which sets the scale; a time change only moves
 * the playhead, using the scale last set.
 */
#include "app/editor/EditorTimeline.h"

#include "app/editor/ClipView.h"
#include "app/editor/EditorModel.h"
#include "app/editor/Ruler.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

namespace {

// The playhead line; clicks pass through it to the ruler and the clips.
class Playhead : public QWidget {
public:
    explicit Playhead(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xff, 0x3b, 0x30)); }
};

// Floor for the output seconds, so that an empty edit does not divide by zero.
constexpr double kEmptyOutput = 0.001;

} // namespace

EditorTimeline::EditorTimeline(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ruler(new Ruler(this))
    , m_playhead(new Playhead(this))
{
    connect(m_ruler, &Ruler::scrubbed, this, [this](double seconds) { m_model.seek(seconds); });
    connect(&model, &EditorModel::editChanged, this, &EditorTimeline::relayout);
    connect(&model, &EditorModel::timeChanged, this, &EditorTimeline::movePlayhead);
    relayout();
}

double EditorTimeline::scaleFor(double width, double outputDuration)
{
    return width / std::max(outputDuration, kEmptyOutput);
}

double EditorTimeline::playheadX(double scale, double time, double width)
{
    // The line is centred on its time: 800 points for 10 seconds make a scale of 80, so 5 seconds
    // gives 399. At 10 seconds, 799 is cut to 798 to keep both points visible.
    const double x = std::min(std::max(scale * time - 1, 0.0), width - kPlayheadWidth);
    return std::isfinite(x) ? x : 0;
}

std::vector<ClipView*> EditorTimeline::clipViews() const
{
    std::vector<ClipView*> views;
    for (const ClipId& id : m_order)
        views.push_back(m_views.at(id));
    return views;
}

void EditorTimeline::resizeEvent(QResizeEvent*)
{
    relayout();
}

void EditorTimeline::relayout()
{
    const EditDecision& edit = m_model.edit();
    const double w = width();
    const double duration = std::max(edit.outputDuration(), kEmptyOutput);
    m_scale = scaleFor(w, edit.outputDuration());
    m_ruler->setGeometry(0, 0, width(), Ruler::kHeight);
    m_ruler->setScale(duration, m_scale);

    std::unordered_map<ClipId, ClipView*> views;
    m_order.clear();
    const int top = Ruler::kHeight + kRowSpacing;
    const int rowHeight = std::max(height() - top, 0);
    int x = 0;
    for (std::size_t i = 0; i < edit.clips().size(); ++i) {
        const Clip& clip = edit.clips()[i];
        ClipView* view;
        // Views still needed move out of m_views, so whatever remains there after the loop belongs
        // to clips that are gone.
        if (const auto found = m_views.find(clip.id); found != m_views.end()) {
            view = found->second;
            m_views.erase(found);
        } else {
            view = new ClipView(m_model, this);
            view->show();
        }
        view->setClip(clip, static_cast<int>(i), m_scale * (clip.end - clip.start) / edit.speed());
        view->setGeometry(x, top, view->paddedWidth(), rowHeight);
        x += view->paddedWidth();
        views.emplace(clip.id, view);
        m_order.push_back(clip.id);
    }
    // Deletion waits for the event loop, because the edit may have come from an event handler of
    // the very view that goes.
    for (const auto& [id, view] : m_views) {
        view->hide();
        view->deleteLater();
    }
    m_views = std::move(views);
    // Clip views made above are stacked over older siblings and would cover the playhead.
    m_playhead->raise();
    movePlayhead();
}

void EditorTimeline::movePlayhead()
{
    m_playhead->setGeometry(static_cast<int>(std::lround(playheadX(m_scale, m_model.time(), width()))), 0,
        kPlayheadWidth, height());
}
