/*
 * Sums the ended parts and, while one runs, the current part.
 */
#include "app/recording/RecordedTime.h"

double RecordedTime::elapsed(Instant at) const
{
    if (!resumedAt)
        return accumulated;
    return accumulated + std::chrono::duration<double>(at - *resumedAt).count();
}

void RecordedTime::endPart(Instant at)
{
    // Must precede the reset, which would lose the running part.
    accumulated = elapsed(at);
    resumedAt.reset();
}
