#pragma once

#include "kit/ClipId.h"

// One kept span of the source movie, in source seconds.
struct Clip {
    ClipId id;
    double start;
    double end;

    // A fresh id; the bounds are taken as they are.
    Clip(double start, double end)
        : Clip(ClipId::fresh(), start, end)
    {
    }
    Clip(ClipId id, double start, double end)
        : id(id)
        , start(start)
        , end(end)
    {
    }

    double duration() const { return end - start; }

    friend bool operator==(const Clip&, const Clip&) = default;
};
