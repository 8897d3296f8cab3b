#pragma once

#include <optional>
#include <QRect>
#include <QSize>
#include <QString>

namespace capture {

// How a capture stream samples its content.
struct StreamConfiguration {
    QSize size; // of the frames handed to the outputs, in pixels; the picture is scaled down to it
    // Area captures: the part of the display to take, in the display's own top-left root pixels.
    std::optional<QRect> sourceRect;
    int fps = 30; // outside 1…240 reads as 30
    int queueDepth = 6; // frames an output may have waiting for its encoder
    bool showsCursor = true;
    bool showsClicks = false;
    bool capturesAudio = false; // the default output's sound (its PulseAudio monitor)
    bool captureMicrophone = false;
    QString microphoneId; // a PulseAudio source name; empty or unknown means the default source
};

} // namespace capture
