#pragma once

#include "platform/capture/AudioDevices.h"

#include <memory>
#include <optional>

namespace capture {

// One connection to the PulseAudio server of this session, kept open, and what it has: its sources
// and defaults, brought up to date from the change events the server sends. One thread at a time.
class AudioServerWatch {
public:
    AudioServerWatch();
    ~AudioServerWatch();
    AudioServerWatch(const AudioServerWatch&) = delete;
    AudioServerWatch& operator=(const AudioServerWatch&) = delete;

    // The server as it is now. Reads only what the server sent since the last call, and asks again
    // only when a source or a default changed; connects anew (waiting up to about two seconds) when
    // there is no connection, the server went away or $PULSE_SERVER names another one. None when no
    // server answers.
    std::optional<AudioServer> current();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace capture
