/*
 * Lays out the recording control and keeps it in step with the recorder. Clicks do not call the
 * recorder: they go out as signals of the shared RecordingControl, and the row changes when the
 * recorder reports a new phase through phaseChanged. A timer refreshes the time between phase
 * changes. The time label doubles as the handle that drags the whole panel.
 */
#include "app/recording/ControlView.h"

#include "app/panels/Glass.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/PanelButton.h"
#include "app/panels/Screens.h"
#include "app/panels/TextStyle.h"
#include "app/recording/RecordDot.h"
#include "app/recording/RecordingControl.h"
#include "app/recording/ScreenRecorder.h"
#include "kit/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// A fixed width keeps the buttons from shifting as the time text changes.
constexpr int kTimeWidth = 64;
// At two refreshes a second the text runs at most about half a second behind.
constexpr std::chrono::milliseconds kRefresh {500};

} // namespace

ControlView::ControlView(ScreenRecorder& recorder, QWidget* parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_dot(new RecordDot(recorder.phase() == ScreenRecorder::Phase::paused))
    , m_time(new QLabel)
    , m_pause(new PanelButton("Pause", "pause.fill", PanelButtonStyle {}, PanelButton::Display::iconOnly))
    , m_stop(
          new PanelButton("Stop", "stop.fill", PanelButtonStyle::red(), PanelButton::Display::titleAndIcon))
{
    auto* row = new QHBoxLayout(this);
    // kMargin is the band outside the painted capsule; the rest is padding inside it, so the dot
    // starts 4 + 16 = 20 points from the widget's edge.
    row->setContentsMargins(kMargin + 16, kMargin + 8, kMargin + 8, kMargin + 8);
    row->setSpacing(12);
    // The widgets were created without a parent; adding them to the row makes them children of
    // this view.
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_time, 0, Qt::AlignVCenter);
    row->addWidget(m_pause, 0, Qt::AlignVCenter);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);

    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(TextStyle::body(QFont::Medium));
    m_time->setFixedWidth(kTimeWidth);
    m_time->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_time->setToolTip(QStringLiteral("Drag to move"));
    // Mouse events go to the label, not to this view, so they are caught with a filter.
    m_time->installEventFilter(this);

    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        RecordingControl& control = RecordingControl::shared();
        // The phase is read at the click, so one button serves both commands.
        if (m_recorder.phase() == ScreenRecorder::Phase::paused)
            emit control.resumeClicked();
        else
            emit control.pauseClicked();
    });
    connect(m_stop, &QAbstractButton::clicked, this, [] { emit RecordingControl::shared().stopClicked(); });
    connect(&m_recorder, &ScreenRecorder::phaseChanged, this, &ControlView::followPhase);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, [this] { m_time->setText(elapsedText()); });
    m_tick.start(kRefresh);
    // Sets the button, tooltip and time at once, also for a recorder that is already paused,
    // instead of waiting for a signal or the first tick.
    followPhase();
}

QString ControlView::elapsedText() const
{
    // The time is asked of the recorder on each call, not counted here, so a late or lost tick
    // causes no drift.
    return QString::fromStdString(Clock::text(m_recorder.elapsed(std::chrono::steady_clock::now())));
}

QWidget* ControlView::timeHandle() const
{
    return m_time;
}

void ControlView::followPhase()
{
    const bool paused = m_recorder.phase() == ScreenRecorder::Phase::paused;
    m_dot->setPaused(paused);
    m_pause->setContent(paused ? "Resume" : "Pause", paused ? "play.fill" : "pause.fill");
    // The button shows only its icon, so the tooltip carries the word.
    m_pause->setToolTip(m_pause->text());
    m_time->setText(elapsedText());
}

QRectF ControlView::capsule() const
{
    return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

void ControlView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Glass::paint(painter, Glass::capsule(capsule()), *this);
}

void ControlView::resizeEvent(QResizeEvent*)
{
    // The shape reaches one point beyond the painted capsule, 3 points in from the widget's edge
    // instead of 4.
    OverlayPanel::setShape(*this, Glass::capsule(capsule().adjusted(-1, -1, 1, 1)));
}

bool ControlView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_time) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
            if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
                drag(Screens::mouseLocation());
            // Presses and moves are consumed whichever button is down, but only the left one
            // drags.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // Forgets the starting point; otherwise the next drag would be measured from the old
            // one.
            endDrag();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ControlView::drag(Rect::Point mouse)
{
    OverlayPanel* panel = RecordingControl::shared().panel();
    if (!panel)
        return;
    // Later positions are measured from this start, not from the previous move. With the panel at
    // (100, 50) and the press at (120, 60), a pointer at (150, 55) puts the panel at (130, 45).
    // The first call itself moves nothing.
    if (!m_dragStart)
        m_dragStart = DragStart {panel->frame().origin, mouse};
    // Not kept inside any screen, and not remembered: the next recording starts at the top centre.
    panel->setFrameOrigin({mouse.x + m_dragStart->origin.x - m_dragStart->mouse.x,
        mouse.y + m_dragStart->origin.y - m_dragStart->mouse.y});
}
