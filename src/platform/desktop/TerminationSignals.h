#pragma once

#include <functional>

namespace desktop {

// Runs `handler` on the GUI thread, from the event loop, when the session asks the program to
// end (SIGTERM at logout, SIGINT, SIGHUP), so that it can end the way Quit does instead of dying
// mid-recording. Call once, after the application object exists.
void onTerminationSignal(std::function<void()> handler);

} // namespace desktop
