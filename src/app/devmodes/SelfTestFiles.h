#pragma once

#include <filesystem>
#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

// Conditions of the self-test that are read from what a run wrote, not from the program's state:
// a fault in the grab or the GIF renderer must show in them.
namespace SelfTest {

// The editor's GIF: 10 frames a second, the first 30 seconds at most.
constexpr double kGifFps = 10;
constexpr double kGifSeconds = 30;

// Whether a GIF's frame delays (centiseconds, in order) are what the plan gives for an edit of
// `duration` seconds: one frame per entry of GIFPlan::times, each shown 1/kGifFps second.
bool gifFollowsPlan(const std::vector<int>& delays, double duration);

// A panel as it stood on screen during a recording: its own pixels (ARGB or RGB, only opaque ones
// count), and where they stood in the pixels of the recorded display.
struct PanelPicture {
    QImage pixels;
    QRect where;
};

// Whether `frame`, a picture of a recording of a display of `display` pixels (perhaps scaled to
// another size), shows the panel where it stood: the pixels there follow the panel's own.
bool shows(const QImage& frame, QSize display, const PanelPicture& panel);

// True only when the movie's frame at `seconds` decodes and shows none of the panels.
bool leftOut(const std::filesystem::path& movie, double seconds, QSize display,
    const std::vector<PanelPicture>& panels);

} // namespace SelfTest
