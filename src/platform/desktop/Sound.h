#pragma once

#include <memory>

struct ca_context;

namespace desktop {

// Event sounds of the desktop's sound theme, played through libcanberra.
class Sound {
public:
    static Sound& shared();

    // Plays the theme's sound for a freedesktop event id (e.g. "complete").
    // Fire and forget: a missing theme or sound server stays silent.
    void play(const char* eventId);

private:
    Sound();

    struct ContextDeleter {
        void operator()(ca_context* context) const;
    };
    std::unique_ptr<ca_context, ContextDeleter> m_context;
};

} // namespace desktop
