#pragma once

#include "app/recording/Recording.h"

#include <optional>
#include <QPoint>
#include <QWidget>

// The movie's poster, 288 × 180, or a placeholder without one, with its length in the corner.
// Dragging it drags the movie file.
class RecordingThumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 288;
    static constexpr int kHeight = 180;

    explicit RecordingThumbnail(Recording recording, QWidget* parent = nullptr);

    const Recording& recording() const { return m_recording; }
    QString badgeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Recording m_recording;
    std::optional<QPoint> m_pressedAt;
};
