/*
 * Draws a clip as a row of equal tiles. paint() splits the width by tileCount(), asks tileTime()
 * for the source time at each tile's centre and draws the thumbnail that nearest() picks for it.
 * Nothing is kept between calls, so each repaint works from the thumbnails it is given.
 */
#include "app/editor/Filmstrip.h"

#include "app/editor/EditorColors.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

int Filmstrip::tileCount(double width)
{
    // Written as a negation so that NaN also gives one tile.
    if (!(width >= kTileWidth))
        return 1;
    // Whole tiles only, which paint() then stretches to fill the width: 200 points give 2 tiles of
    // 100. The cap comes before the cast, which an infinite width would overflow.
    return static_cast<int>(std::min(std::floor(width / kTileWidth), 10000.0));
}

double Filmstrip::tileTime(const Clip& clip, int i, int n)
{
    return clip.start + ((i + 0.5) / n) * (clip.end - clip.start);
}

std::optional<std::size_t> Filmstrip::nearest(const std::vector<Thumbnail>& thumbnails, double t)
{
    if (thumbnails.empty())
        return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < thumbnails.size(); ++i) {
        if (std::abs(thumbnails[i].time - t) < std::abs(thumbnails[best].time - t))
            best = i;
    }
    return best;
}

void Filmstrip::paint(QPainter& painter, const QRectF& rect, const std::vector<Thumbnail>& thumbnails,
    const Clip& clip, const QPalette& palette)
{
    const int n = tileCount(rect.width());
    const double tileWidth = rect.width() / n;
    for (int i = 0; i < n; ++i) {
        const QRectF tile(rect.left() + i * tileWidth, rect.top(), tileWidth, rect.height());
        const std::optional<std::size_t> best = nearest(thumbnails, tileTime(clip, i, n));
        if (!best || thumbnails[*best].image.isNull()) {
            painter.fillRect(tile, EditorColors::tertiaryFill(palette));
            continue;
        }
        const QImage& image = thumbnails[*best].image;
        // Cover the tile keeping the picture's aspect, centred; the overflow is cut away.
        const double cover = std::max(tile.width() / image.width(), tile.height() / image.height());
        QRectF target(0, 0, image.width() * cover, image.height() * cover);
        target.moveCenter(tile.center());
        painter.save();
        // Intersecting keeps a clip the caller has already set.
        painter.setClipRect(tile, Qt::IntersectClip);
        painter.drawImage(target, image);
        painter.restore();
    }
}
