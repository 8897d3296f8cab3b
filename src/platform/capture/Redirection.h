#pragma once

namespace capture {

// Redirects every top-level window into its own pixmap (automatically: the screen looks as before)
// for the rest of the process. Call it once at launch, before the first overlay panel is shown:
// a window that was under a panel when the redirection began keeps the panel's pixels in its
// pixmap until it paints again, and captures that leave the panel out would show them.
// Does nothing without an X server with Composite.
void holdRedirection();

} // namespace capture
