#pragma once

#include <string>

namespace Clock {

// "mm:ss" below an hour, "h:mm:ss" from one hour on; truncated, never rounded up (a time a hair
// below a whole second from floating point counts as that second).
std::string text(double seconds);

} // namespace Clock
