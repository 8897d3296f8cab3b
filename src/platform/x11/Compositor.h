#pragma once

namespace x11 {

// Whether a compositing manager owns the screen's _NET_WM_CM selection. Without one, window
// translucency and opacity have no visible effect.
bool compositorRunning();

} // namespace x11
