#pragma once

// A flash and beep whose sync is known, to calibrate a recording: a window over the rectangle
// (x, y, width, height) of the root turns white at the moment its beep is heard, as the sound
// server tells it (the latency it reports for the beep's own playback stream, kept small). The
// recorder's error shows as the offset it records between the two. Shows kReferenceFlashes of
// them kReferencePeriod apart, then closes the window and returns 0 (1 when the X server or the
// sound server cannot be reached). Runs in a process of its own, as any other program would.
int runReference(int x, int y, int width, int height);

constexpr int kReferenceFlashes = 3;
// Not a whole number of a recording's frames: the flashes fall at different points between grabs.
constexpr double kReferencePeriod = 0.7 + 1 / 150.0;
constexpr double kReferenceLength = 0.2;
