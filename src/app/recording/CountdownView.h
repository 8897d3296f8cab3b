#pragma once

#include <QWidget>

class RecordingCountdown;

// The digit and "Esc to cancel" on a glass circle centred in the panel.
class CountdownView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCircle = 160;

    explicit CountdownView(RecordingCountdown& countdown, QWidget* parent = nullptr);

    QRectF circle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RecordingCountdown& m_countdown;
};
