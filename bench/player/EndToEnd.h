#pragma once

#include <filesystem>
#include <vector>

class EditorView;

// The A/V offset as a user meets it: the editor plays a movie of white flashes, each with a beep
// that starts on the flash's first frame, while our recorder takes the player's picture from the
// X server and the default output's sound from the sound server (its monitor: what is heard,
// the server's latency included). The offset is read from the recording, less the offset the
// same recording shows for reference flashes and beeps made in sync just before and after.
namespace endToEnd {

constexpr double kFirstFlash = 1.0; // source seconds
constexpr double kFlashPeriod = 34 / 30.0; // frames at 30 fps
constexpr double kFlashLength = 0.2;
constexpr int kFlashes = 11;

// A 640x360 30 fps movie with an AAC track, made by the ffmpeg command line.
void writeFlashMovie(const std::filesystem::path& movie);

struct Run {
    double speed = 1;
    int flashes = 0; // seen in the recording
    int beeps = 0; // heard in the recording
    long pictures = 0; // handed to the player view while playing
    // Seconds, sound onset minus picture onset, per flash with its beep, as recorded; none when
    // some were not seen.
    std::vector<double> offsets;
    // The same for the reference flashes (see Reference.h) before and after the player's.
    std::vector<double> reference;
    std::vector<double> referenceAfter;
};

// Plays the view's edit from 0 at `speed` to its end while recording into `folder`; reads the
// recording back.
Run measure(EditorView& view, double speed, const std::filesystem::path& folder);

} // namespace endToEnd
