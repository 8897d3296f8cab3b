/*
 * Filters a snapshot of the server's sources down to the inputs usable as a microphone, and takes
 * such a snapshot for one-off callers.
 */
#include "platform/capture/AudioDevices.h"

#include "platform/capture/AudioServerWatch.h"

#include <algorithm>

namespace capture {

std::vector<AudioDevice> AudioServer::microphones() const
{
    std::vector<AudioDevice> result;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(result),
        [](const AudioDevice& d) { return !d.monitor; });
    return result;
}

std::optional<QString> AudioServer::microphone(const QString& id) const
{
    const auto inputs = microphones();
    const bool present
        = std::any_of(inputs.begin(), inputs.end(), [&](const AudioDevice& d) { return d.name == id; });
    // An empty id gives none even if a source had an empty name.
    return present && !id.isEmpty() ? std::optional(id) : std::nullopt;
}

std::optional<AudioServer> queryAudioServer()
{
    // The temporary watch ends with this statement, so each call opens and closes its own
    // connection.
    return AudioServerWatch().current();
}

} // namespace capture
