/*
 * Plays desktop event sounds through one libcanberra context that the first shared() call creates;
 * if creation fails, m_context stays null and play() does nothing.
 */
#include "platform/desktop/Sound.h"

#include <canberra.h>

namespace desktop {

void Sound::ContextDeleter::operator()(ca_context* context) const
{
    ca_context_destroy(context);
}

Sound& Sound::shared()
{
    // Never destroyed: libcanberra's playback thread may still be running at exit.
    static Sound* sound = new Sound;
    return *sound;
}

Sound::Sound()
{
    ca_context* context = nullptr;
    if (ca_context_create(&context) == CA_SUCCESS) {
        m_context.reset(context);
        // Context properties go along with later sounds, so setting them once here is enough.
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Quillcast", nullptr);
    }
}

void Sound::play(const char* eventId)
{
    if (m_context)
        ca_context_play(m_context.get(), 0, CA_PROP_EVENT_ID, eventId, nullptr);
}

} // namespace desktop
