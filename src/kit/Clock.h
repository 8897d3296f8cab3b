#pragma once

#include <string>

namespace Clock {

// "mm:ss" below an hour, "h:mm:ss" from one hour on; truncated, never rounded up.
std::string text(double seconds);

} // namespace Clock
