/*
 * Builds a fixed-size card around a RecordingCard: a thumbnail and a row of buttons whose clicks
 * call straight back into the card, which also hears of the pointer entering and leaving. The
 * widget is larger than the visible glass by kMargin on each side, and both the painting and the
 * panel's shape are worked out from that margin.
 */
#include "app/recording/CardView.h"

#include "app/panels/Glass.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/PanelButton.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/RecordingThumbnail.h"
#include "platform/desktop/Pasteboard.h"

#include <functional>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr double kCorner = 16;

} // namespace

CardView::CardView(RecordingCard& card, QWidget* parent)
    : QWidget(parent)
    , m_card(card)
{
    setFixedWidth(kWidth + 2 * kMargin);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kMargin + 8, kMargin + 8, kMargin + 8, kMargin + 8);
    stack->setSpacing(8);
    // Without a recording thumbnail() stays null and buttons() empty. The height is then the
    // layout's padding alone: 2 * 4 + 16 = 24, the same as 12 above and 12 below.
    if (!card.recording()) {
        setFixedHeight(2 * kMargin + 16);
        return;
    }
    m_thumbnail = new RecordingThumbnail(*card.recording());
    stack->addWidget(m_thumbnail, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    stack->addLayout(row);
    const auto add = [&](const QString& title, const QString& symbol, PanelButton::Display display,
                         const QString& help, std::function<void()> action) {
        auto* button = new PanelButton(title, symbol, PanelButtonStyle {}, display);
        button->setToolTip(help);
        row->addWidget(button, 0, Qt::AlignVCenter);
        // The card is the connection's context object, so the action, which holds a reference to
        // it, is dropped when the card is destroyed.
        connect(button, &QAbstractButton::clicked, &card, std::move(action));
        m_buttons << button;
    };
    using Display = PanelButton::Display;
    add("Edit", "slider.horizontal.3", Display::titleAndIcon, {}, [&card] { card.edit(); });
    add("Copy", "doc.on.doc", Display::titleAndIcon, {},
        [&card] { card.copy(desktop::Pasteboard::general()); });
    add("Share", "square.and.arrow.up", Display::iconOnly, "Share", [&card] { card.share(); });
    add("Show in Finder", "folder", Display::iconOnly, "Show in File Manager", [&card] { card.reveal(); });
    row->addStretch(1);
    add("Close", "xmark", Display::iconOnly, {}, [&card] { card.close(); });
    // Has to come after the last add(), since the layout's size hint counts the widgets it holds
    // by then.
    setFixedHeight(sizeHint().height());
}

void CardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Glass::paint(painter,
        Glass::roundedRect(QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin), kCorner), *this);
}

void CardView::resizeEvent(QResizeEvent*)
{
    // Inset by 3 instead of the 4 used for painting, so the shape reaches one point beyond the
    // glass on every side.
    const QRectF card = QRectF(rect()).adjusted(kMargin - 1, kMargin - 1, 1 - kMargin, 1 - kMargin);
    OverlayPanel::setShape(*this, Glass::roundedRect(card, kCorner));
}

void CardView::enterEvent(QEnterEvent*)
{
    m_card.setHovering(true);
}

void CardView::leaveEvent(QEvent*)
{
    m_card.setHovering(false);
}
