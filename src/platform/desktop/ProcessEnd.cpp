/*
 * Leaves through _exit, so atexit handlers and static destructors never run.
 */
#include "platform/desktop/ProcessEnd.h"

#include <cstdio>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace desktop {

void endProcess(int status)
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // By default, leaks found end the process here, without `status`.
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}

} // namespace desktop
