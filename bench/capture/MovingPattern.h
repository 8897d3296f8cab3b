#pragma once

#include <cstdint>

// Shows a full-screen picture that moves every 1/60 s on the X server of $DISPLAY, until killed, as a
// desktop does: a text document that scrolls up without end (new lines come in at the bottom, it
// never wraps round, so nothing but its own content makes a scene cut) and a window gliding over a
// backdrop beside it. Its top left corner shows the number of the step as a timecode (kTimecodeBits
// squares of kTimecodeSquare pixels, white for 1, most significant first). Writes the monotonic time of step
// 0 (nanoseconds, as text) to `clockFile`.
int runMovingPattern(const char* clockFile);
// Shows a small window marked as never recorded, as the recording control is, until killed.
int runPanel();

constexpr int kPatternFps = 60;
constexpr int kTimecodeBits = 16;
constexpr int kTimecodeSquare = 24;
