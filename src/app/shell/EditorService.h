#pragma once

#include <functional>
#include <QString>

// The movie editor's two ways in, as the menu uses them. The editor fills them in when it is
// part of the program; until then the menu's editor rows do nothing.
struct EditorService {
    // Opens the movie at a path in an editor window (or brings its window to the front).
    std::function<void(const QString& path)> open;
    // Lets the user pick a movie and opens it.
    std::function<void()> choose;

    static EditorService& shared();
};
