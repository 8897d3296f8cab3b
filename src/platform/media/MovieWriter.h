#pragma once

#include "kit/Codec.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <QSize>
#include <span>
#include <string>
#include <vector>

namespace media {

class PendingFile;
class VideoFrame;

enum class SampleFormat {
    f32, // interleaved float
    s16, // interleaved signed 16 bit
};

// What one audio source delivers; each becomes its own AAC track at 48 kHz stereo.
struct AudioSource {
    int sampleRate = 48000;
    int channels = 2;
    SampleFormat format = SampleFormat::f32;
};

// Encoder parameters fixed for a whole recording. Two writers with equal settings write
// byte-identical codec headers, so their files join by stream copy.
struct MovieSettings {
    QSize size; // pixels of the movie; width and height even
    int fps = 30;
    Codec codec = Codec::h264; // H.264 (libx264, "avc1") or HEVC (libx265, "hvc1")
    std::string preset; // empty: "veryfast" for H.264, "ultrafast" for HEVC
    int crf = 23;
    int threads = 0; // encoder and colour-conversion threads; 0 picks by the CPU count
    std::vector<AudioSource> audio; // one AAC track per source, in this order
    int audioBitRate = 128000;
    int rotation = 0; // clockwise degrees a player turns the picture (display matrix); 0, 90, 180, 270
    // Fragmented MP4 in fragments of a tenth of a second: everything up to the last complete
    // fragment stays readable if the process dies. Otherwise a plain MP4 with its index at the front.
    bool fragmented = false;
};

enum class PixelLayout {
    bgra, // alpha is ignored
    bgr0,
};

// A picture in memory, 4 bytes a pixel, blue first: QImage::Format_RGB32 or ARGB32, or an
// X11 ZPixmap of depth 24/32.
struct Picture {
    const std::uint8_t* data = nullptr;
    int stride = 0; // bytes from one row to the next
    QSize size;
    PixelLayout layout = PixelLayout::bgr0;
};

// Encodes a movie: one H.264/HEVC video track at a constant frame slot of 1/fps (a frame may
// leave slots empty) and the settings' AAC tracks.
//
// Threading: each source (the video, and every audio track) may be fed from its own thread;
// calls for different sources run in parallel and only the muxing is serialised. Calls for
// one source are serialised too, but must come in time order. finish() waits for calls in
// progress; writing after finish() throws.
//
// The file is created private to the user (0600) and never replaces an existing one. If the
// writer fails, or is destroyed without a successful finish(), its file is removed; only a
// fragmented file that fails after its header was written stays, holding its complete
// fragments and nothing of the one it failed in (no fragment, if the first one never got out).
class MovieWriter {
public:
    // Creates the file and writes its header. Throws MediaError.
    MovieWriter(const std::filesystem::path& path, const MovieSettings& settings);
    // Writes into `file` (which outlives the writer), and leaves placing or removing it to it.
    MovieWriter(PendingFile& file, const MovieSettings& settings);
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;
    ~MovieWriter();

    const MovieSettings& settings() const;

    // Adds a frame shown from slot `index` (in frames from the start) on, scaled to fit the
    // movie's frame and centred on black where its shape differs. A frame whose slot is not after the last
    // written one is dropped: returns false.
    bool writeVideo(const Picture& picture, std::int64_t index);
    // The same at a time from the start, rounded to the nearest slot.
    bool writeVideo(const Picture& picture, std::chrono::microseconds time);
    // A frame from a CompositionReader, encoded without another conversion when it has the
    // movie's size (else scaled to it).
    bool writeVideo(const VideoFrame& frame, std::int64_t index);

    // Adds interleaved samples to audio track `track`, the first of them at `time` from the
    // start. Samples follow on from the previous call; only when `time` is off by more than about
    // 40 ms is silence inserted (a gap) or the overlap dropped (samples before the
    // start, too). The span's type must be the source's format.
    void writeAudio(int track, std::span<const float> samples, std::chrono::microseconds time);
    void writeAudio(int track, std::span<const std::int16_t> samples, std::chrono::microseconds time);

    // Drains the encoders, writes the index and closes the file. Throws MediaError when that
    // fails or when an earlier call failed (and removes the file, as above).
    void finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace media
