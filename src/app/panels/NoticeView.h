#pragma once

#include <QWidget>

class Notice;

// The notice's message in a capsule centred in the panel.
class NoticeView : public QWidget {
    Q_OBJECT
public:
    explicit NoticeView(Notice& notice, QWidget* parent = nullptr);

    // The capsule in view coordinates: the wrapped text plus its padding.
    QRectF capsule() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kPaddingX = 20;
    static constexpr int kPaddingY = 12;

    QRectF textBox() const;
    void reshape();

    Notice& m_notice;
};
