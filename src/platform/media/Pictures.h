#pragma once

// Internal to the media layer: decoded frames to QImages.

#include "platform/media/LibAv.h"

#include <QImage>
#include <QSize>

namespace media {

// `size` fitted into `box` keeping its aspect, never scaled up; an empty box keeps it.
QSize fitted(QSize size, QSize box);

// `frame` scaled to `size` as Format_RGB32, in the frame's own colour space. `scaler` is
// reused between calls. Throws MediaError (with `context`) when it cannot convert.
QImage rgbImage(av::ScaleContext& scaler, const AVFrame* frame, QSize size, const std::string& context);

} // namespace media
