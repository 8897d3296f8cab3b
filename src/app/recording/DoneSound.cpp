/*
 * Plays the sound named "complete" through the shared desktop sound player.
 */
#include "app/recording/DoneSound.h"

#include "platform/desktop/Sound.h"

namespace DoneSound {

void play()
{
    desktop::Sound::shared().play("complete");
}

} // namespace DoneSound
