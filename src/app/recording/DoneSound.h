#pragma once

// The sound played after every saved recording.
namespace DoneSound {

void play();

} // namespace DoneSound
