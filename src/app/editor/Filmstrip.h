#pragma once

#include "app/editor/EditorEngine.h"
#include "kit/Clip.h"

#include <cstddef>
#include <optional>
#include <vector>

class QPainter;
class QPalette;
class QRectF;

// The pictures of one clip: a tile per 72 points of its width, each showing the thumbnail
// nearest to the source time at its centre, or a placeholder while there are no thumbnails.
struct Filmstrip {
    static constexpr double kTileWidth = 72;

    // At least one.
    static int tileCount(double width);
    // The source time at the centre of tile i of n.
    static double tileTime(const Clip& clip, int i, int n);
    // The thumbnail nearest to t; the earlier one of two as near. None for an empty list.
    static std::optional<std::size_t> nearest(const std::vector<Thumbnail>& thumbnails, double t);

    // Fills rect with the tiles, each picture covering its tile and cut to it.
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<Thumbnail>& thumbnails,
        const Clip& clip, const QPalette& palette);
};
