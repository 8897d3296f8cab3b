#pragma once

#include <chrono>
#include <optional>

// The recorded seconds of a recording made of parts: the ended parts add up,
// the running part counts from its start. A monotonic clock keeps the figure
// right when the wall clock is set while recording.
struct RecordedTime {
    using Instant = std::chrono::steady_clock::time_point;

    double accumulated = 0;
    std::optional<Instant> resumedAt; // none while no part runs

    double elapsed(Instant at) const;
    void startPart(Instant at) { resumedAt = at; }
    void endPart(Instant at);
};
