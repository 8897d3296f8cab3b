#pragma once

#include "kit/Rect.h"

#include <optional>
#include <QTimer>
#include <QWidget>

class PanelButton;
class QLabel;
class RecordDot;
class ScreenRecorder;

// The control's row: dot, elapsed time, Pause or Resume, Stop, on a glass capsule.
class ControlView : public QWidget {
    Q_OBJECT
public:
    explicit ControlView(ScreenRecorder& recorder, QWidget* parent = nullptr);

    QString elapsedText() const;
    RecordDot* dot() const { return m_dot; }
    PanelButton* pauseButton() const { return m_pause; }
    PanelButton* stopButton() const { return m_stop; }
    QWidget* timeHandle() const;

    // Moves the panel with the pointer (global points); the first call of a drag keeps where it
    // started.
    void drag(Rect::Point mouse);
    void endDrag() { m_dragStart.reset(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct DragStart {
        Rect::Point origin;
        Rect::Point mouse;
    };

    static constexpr int kMargin = 4;

    QRectF capsule() const;
    void followPhase();

    ScreenRecorder& m_recorder;
    RecordDot* m_dot;
    QLabel* m_time;
    PanelButton* m_pause;
    PanelButton* m_stop;
    QTimer m_tick;
    std::optional<DragStart> m_dragStart;
};
