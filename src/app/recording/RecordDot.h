#pragma once

#include <QWidget>

class QVariantAnimation;

// The record indicator: a red dot that pulses while recording, a still grey one while paused. It
// pulses only while it is on screen.
class RecordDot : public QWidget {
    Q_OBJECT
public:
    explicit RecordDot(bool paused, QWidget* parent = nullptr);

    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    bool isPulsing() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updatePulse();

    bool m_paused;
    double m_opacity = 1;
    QVariantAnimation* m_pulse;
};
