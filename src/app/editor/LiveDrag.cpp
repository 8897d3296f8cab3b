/*
 * Ties a view's pointer drag to one gesture of the model, known by its number. start() begins it,
 * move() writes under that number, and end(), cut() or the model's own signal sets the number back
 * to 0.
 */
#include "app/editor/LiveDrag.h"

#include "app/editor/EditorModel.h"

#include <QEvent>
#include <QWidget>
#include <utility>

LiveDrag::LiveDrag(EditorModel& model, std::function<void()> dropped)
    : m_model(&model)
    , m_dropped(std::move(dropped))
{
    connect(&model, &EditorModel::gestureEnded, this, [this](std::uint64_t gesture) {
        // The signal also reports gestures that are not this view's.
        if (gesture != m_gesture)
            return;
        m_gesture = 0;
        if (m_dropped)
            m_dropped();
    });
}

// Deleted with its view: a drag the view still held ends here.
LiveDrag::~LiveDrag()
{
    // Emptied first, so that cut() cannot call back into a view being destroyed.
    m_dropped = nullptr;
    cut();
}

void LiveDrag::watch(QWidget& view)
{
    view.installEventFilter(this);
}

const EditDecision& LiveDrag::start()
{
    // Calling this on every move is fine: a running gesture is kept.
    if (!running())
        m_gesture = m_model->beginGesture();
    return *m_model->gestureStart();
}

bool LiveDrag::move(const EditDecision& edit)
{
    return m_model && m_model->liveEdit(m_gesture, edit);
}

void LiveDrag::end()
{
    if (running())
        m_model->endGesture();
    m_gesture = 0;
}

bool LiveDrag::running() const
{
    return m_model && m_model->inGesture(m_gesture);
}

void LiveDrag::cut()
{
    if (running())
        m_model->interruptGesture();
    m_gesture = 0;
}

bool LiveDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide || event->type() == QEvent::UngrabMouse)
        cut();
    return QObject::eventFilter(watched, event);
}
