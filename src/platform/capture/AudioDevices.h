#pragma once

#include <optional>
#include <QString>
#include <vector>

namespace capture {

// A place PulseAudio records from: a microphone or line input, or the monitor of an output.
struct AudioDevice {
    QString name; // the PulseAudio source name: what a stored microphone id holds
    QString description;
    bool monitor = false; // records what an output plays
};

struct AudioServer {
    QString defaultSource;
    QString defaultSink;
    std::vector<AudioDevice> sources;

    // Ordinary inputs (not monitors), in the server's order.
    std::vector<AudioDevice> microphones() const;
    // The source to record the microphone from: `id` when it names a present input, else none, which
    // stands for the server's default source.
    std::optional<QString> microphone(const QString& id) const;
};

// Asks the PulseAudio server of this session about its sources. None when no server answers
// within about two seconds. Blocks; safe on any thread.
std::optional<AudioServer> queryAudioServer();

} // namespace capture
