#pragma once

#include <QString>

namespace desktop {

// The user's configuration folder by the XDG rules: $XDG_CONFIG_HOME, or ~/.config when it is
// unset, empty or relative (the rules call a relative one invalid).
QString configHome();

} // namespace desktop
