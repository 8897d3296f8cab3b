/*
 * Paints the player's current picture, centred on black, and repaints whenever the player
 * announces a new one.
 */
#include "app/editor/PlayerView.h"

#include "app/editor/Player.h"

#include <algorithm>
#include <QPainter>

PlayerView::PlayerView(Player& player, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
{
    // Qt then leaves the background unpainted, so paintEvent() must cover the whole view itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&player, &Player::pictureChanged, this, qOverload<>(&QWidget::update));
}

QRectF PlayerView::fit(const QRectF& bounds, PixelSize picture)
{
    if (picture.width <= 0 || picture.height <= 0 || bounds.isEmpty())
        return {};
    // The tighter side decides: 1920×1080 in 800×600 scales by 0.4167 to 800×450, with 75 left
    // above and below.
    const double scale = std::min(bounds.width() / picture.width, bounds.height() / picture.height);
    QRectF rect(0, 0, picture.width * scale, picture.height * scale);
    rect.moveCenter(bounds.center());
    return rect;
}

void PlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage& picture = m_player.picture();
    if (picture.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fit(rect(), PixelSize {picture.width(), picture.height()}), picture);
}
