#pragma once

#include <optional>
#include <QString>

// Snapshot mode photographs the program's windows and panels for review.
class Snapshot {
public:
    // The output folder named by APP_SNAPSHOT when it is set and not empty; read anew on every
    // call. Its presence switches snapshot mode on.
    static std::optional<QString> dir();
};
