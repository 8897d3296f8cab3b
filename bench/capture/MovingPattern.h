#pragma once

#include <cstdint>

// Shows a full-screen picture that moves every 1/120 s on the X server of $DISPLAY, until killed:
// a photograph-like texture (gradients, noise, shapes) scrolled diagonally, drawn by the server.
// Twice the fastest frame rate recorded, so that every frame of either side shows a new picture
// whatever the phase of its clock against the picture's: at 60 Hz a grabber whose ticks fall on the
// picture's steps records every other frame as a repeat, which costs its encoder almost nothing.
// Its top left corner shows the number of the step as a timecode (kTimecodeBits squares of
// kTimecodeSquare pixels, white for 1, most significant first). Writes the monotonic time of step 0
// (nanoseconds, as text) to `clockFile`.
int runMovingPattern(const char* clockFile);
// Shows a small window marked as never recorded, as the recording control is, until killed.
int runPanel();

constexpr int kPatternFps = 120;
constexpr int kTimecodeBits = 16;
constexpr int kTimecodeSquare = 24;
