#pragma once

#include "kit/EditDecision.h"

#include <cstdint>
#include <functional>
#include <QObject>
#include <QPointer>

class EditorModel;
class QWidget;

// One view's live drag on the model's edit (a trim handle, the crop box, a volume slider): the
// first move starts it, every move writes the edit, the release makes it one undo step. It
// also ends, as one step, whenever the view stops holding the pointer some other way: hidden
// (with a parent or its window too), deleted, or losing the mouse grab. A drag that has ended,
// whatever ended it, is never joined again: later moves of it write nothing until the next one
// begins. A member of its view, declared last, so that a drag the view still holds ends while
// the view is whole.
class LiveDrag : public QObject {
public:
    // `dropped` runs when something other than end() ended this view's drag.
    LiveDrag(EditorModel& model, std::function<void()> dropped = {});
    ~LiveDrag() override;

    // The widget that takes the drag's pointer events.
    void watch(QWidget& view);

    // Where the edit stood when this drag began; begins it when none of this view runs.
    const EditDecision& start();
    // Writes a move; false once the drag has ended.
    bool move(const EditDecision& edit);
    // The drag's own release.
    void end();
    bool running() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ends this view's drag from outside it.
    void cut();

    QPointer<EditorModel> m_model;
    std::function<void()> m_dropped;
    std::uint64_t m_gesture = 0;
};
