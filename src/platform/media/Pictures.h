#pragma once

// Internal to the media layer: decoded frames to QImages.

#include "platform/media/LibAv.h"

#include <QImage>
#include <QSize>

namespace media {

// `size` fitted into `box` keeping its aspect, never scaled up; an empty box keeps it.
QSize fitted(QSize size, QSize box);

// `frame` scaled to `size` as Format_RGB32, by the frame's colour matrix and range (untagged:
// BT.709 from 720 lines up, else BT.601). `scaler` is
// reused between calls. Throws MediaError (with `context`) when it cannot convert.
QImage rgbImage(av::ScaleContext& scaler, const AVFrame* frame, QSize size, const std::string& context);

// `frame` as YUV 4:2:0 at its own size in BT.709 limited range, tagged so: what our encoder
// takes. A reference to the frame when it is that already.
av::Frame encoderFrame(av::ScaleContext& scaler, const AVFrame* frame, const std::string& context);

} // namespace media
