#pragma once

// Shows a full-screen picture that moves every 1/60 s on the X server of $DISPLAY, until killed:
// a photograph-like texture (gradients, noise, shapes) scrolled diagonally, drawn by the server.
int runMovingPattern();
