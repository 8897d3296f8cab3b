#pragma once

#include <QWidget>

class PanelButton;
class RecordingCard;
class RecordingThumbnail;

// The card's content: the thumbnail and a row of buttons on a rounded glass background, 304
// points wide. It tells the card when the pointer enters or leaves it.
class CardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;

    explicit CardView(RecordingCard& card, QWidget* parent = nullptr);

    RecordingThumbnail* thumbnail() const { return m_thumbnail; }
    // The buttons left to right: Edit, Copy, Share, Show in Finder, Close.
    const QList<PanelButton*>& buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static constexpr int kMargin = 4;

    RecordingCard& m_card;
    RecordingThumbnail* m_thumbnail = nullptr;
    QList<PanelButton*> m_buttons;
};
