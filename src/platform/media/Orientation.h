#pragma once

// Internal to the media layer.

#include "platform/media/LibAv.h"

#include <QTransform>

namespace media {

// How a video stream's pixels are turned for display, from its display matrix: a rotation by
// a multiple of 90° (clockwise, as on screen), possibly mirrored. Identity without a matrix or
// for one that is not such a turn.
QTransform orientation(const AVStream* stream);

// Clockwise degrees of the turn: 0, 90, 180 or 270.
int rotationDegrees(const QTransform& orientation);

} // namespace media
