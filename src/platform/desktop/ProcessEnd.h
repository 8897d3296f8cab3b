#pragma once

namespace desktop {

// Ends the process with `status` once everything of ours has been torn down, without the
// libraries' own teardown at exit: Qt Multimedia 6.4 frees its PulseAudio connection there while
// that connection's thread still dispatches, which now and then aborts a program that has
// already finished. Standard output and error are flushed first; a sanitizer build checks for
// leaks first, as it would at exit.
[[noreturn]] void endProcess(int status);

} // namespace desktop
