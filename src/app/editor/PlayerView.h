#pragma once

#include "kit/PixelSize.h"

#include <QRectF>
#include <QWidget>

class Player;

// The preview: the player's current picture fitted into the view on black, without controls.
// The player is set once for the view's life.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(Player& player, QWidget* parent = nullptr);

    // The largest rectangle of the picture's aspect that fits centred in bounds; empty when the
    // picture has no area. The crop box uses the same fit, so the two coincide.
    static QRectF fit(const QRectF& bounds, PixelSize picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Player& m_player;
};
