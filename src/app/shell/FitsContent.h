#pragma once

#include <optional>
#include <QScrollArea>

// A scroll area exactly as wide as its content and as tall, up to a limit: a window sized by its
// content grows and shrinks with it and scrolls only beyond the limit.
class FitsContent : public QScrollArea {
    Q_OBJECT
public:
    FitsContent(int max, QWidget* content, QWidget* parent = nullptr);

    int max() const { return m_max; }
    std::optional<int> height() const { return m_height; }

    // The height taken over from a reported content height: the report rounded up to a whole
    // point when it differs from the current height (none counts as 0) by at least one point.
    static std::optional<int> next(std::optional<int> height, double reported);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    int m_max;
    std::optional<int> m_height;
};
