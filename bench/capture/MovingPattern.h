#pragma once

// Shows a full-screen picture that moves every 1/60 s on the X server of $DISPLAY, until killed:
// a photograph-like texture (gradients, noise, shapes) scrolled diagonally, drawn by the server.
// With `panel`, a small window marked as never recorded sits on it, as the recording control does.
int runMovingPattern(bool panel);
