#pragma once

// Pictures and sound of a Composition on its output time line: the one decoder behind the
// editor's player, its exports, GIF frames, posters and thumbnails.
//
//   media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
//   QImage shown = *reader.image(2.5);              // the frame shown at 2.5 s, RGB32
//   media::VideoFrame next = *reader.frame(t);      // the same as YUV 4:2:0, for VideoEncoder
//   reader.seekAudio(2.5); reader.readAudio(block); // 48 kHz stereo float, mixed and stretched
//
// Video is frame-exact: at output time t the reader shows the last frame whose time is at or
// before t's source time, reusing its open decoder (it decodes on inside the current group of
// pictures and seeks the file only to jump). Sped up or slowed down, each span is shown in output
// frames of 1/frameRate() counted from its own start, each the frame its start falls on, so every
// span begins on its first frame. With a VideoComposition the picture is the crop (of the picture
// as shown) at renderSize and frames are taken at the constant rate frameRate (frameTimes()).
//
// Audio: every audio track decoded, resampled to 48 kHz stereo, placed sample-exactly (gaps and
// late tracks are silence), its gain applied, summed, time-stretched keeping its pitch when the
// speed is not 1, and exactly as long as the composition.
//
// Not thread-safe: one reader per thread (readers are cheap; a player uses one for pictures and
// one for sound). LatestTarget carries seek requests to a reader's thread keeping only the
// latest. Throws MediaError for a source it cannot open; a broken stretch further on gives
// none / silence rather than throwing.

#include "platform/media/Composition.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <QImage>
#include <QSize>
#include <span>
#include <vector>

namespace media {

struct FrameData;

// A decoded picture in YUV 4:2:0 (BT.709, limited range), as MovieWriter's encoder takes it without
// another conversion. Cheap to copy: copies share the pixels.
class VideoFrame {
public:
    QSize size() const;
    // The output time it is shown at.
    double time() const { return m_time; }
    // For tests and images: the picture in RGB32.
    QImage toImage() const;

    const FrameData& data() const { return *m_data; }

private:
    friend class CompositionReader;
    std::shared_ptr<const FrameData> m_data;
    double m_time = 0;
};

class CompositionReader {
public:
    struct Options {
        bool video = true; // open the video track
        bool audio = true; // open the audio tracks
        // Decode on several threads at once: faster straight through (exports), a little more
        // latency for a single frame. Movies whose key frames lie far apart always do.
        bool throughput = false;
        // Decode on the reader's own thread alone and keep no frames for steps back: for one of
        // many readers at work side by side.
        bool alone = false;
    };

    CompositionReader(const Composition& composition, const std::optional<VideoComposition>& video,
        const std::optional<AudioMix>& mix, Options options);
    CompositionReader(const Composition& composition, const std::optional<VideoComposition>& video,
        const std::optional<AudioMix>& mix);
    CompositionReader(const CompositionReader&) = delete;
    CompositionReader& operator=(const CompositionReader&) = delete;
    ~CompositionReader();

    // Output seconds.
    double duration() const;
    bool hasVideo() const;
    // The picture's size as image() gives it before fitting: the render size with a crop, else
    // the coded size turned upright.
    QSize imageSize() const;
    // frame()'s size: the coded size, or with a crop the crop's, both before turning.
    QSize frameSize() const;
    // Clockwise degrees frame() pictures are to be shown turned by.
    int rotation() const;
    // The constant rate of frameTimes(): the crop's frame rate, else the track's average rate
    // rounded (30 when unknown).
    int frameRate() const;
    // k / frameRate for every frame slot that starts before the end: the times an export or a
    // GIF takes frames at.
    std::vector<double> frameTimes() const;

    // The frame shown at output time t (clamped into the output), upright and scaled down to fit
    // `box` keeping its aspect (an empty box: imageSize()). Format_RGB32. None without video or
    // when nothing there decodes.
    std::optional<QImage> image(double t, QSize box = QSize());
    // The same in YUV at frameSize(), for encoding.
    std::optional<VideoFrame> frame(double t);
    // A quick picture near t: the key frame at or before it (thumbnails).
    std::optional<QImage> keyImage(double t, QSize box = QSize());

    // Moves the sound to output time t.
    void seekAudio(double t);
    // The output time of the next sample readAudio gives.
    double audioTime() const;
    // Fills `samples` (interleaved stereo, so an even count) with the next sound; returns the
    // number of stereo frames written, fewer only at the end (0 there).
    std::int64_t readAudio(std::span<float> samples);

    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

private:
    struct State;
    std::unique_ptr<State> m;
};

// A seek target handed from one thread to the reader's: setting a new target replaces one that
// was not taken yet, so a scrub that moves faster than frames decode shows its latest place.
class LatestTarget {
public:
    void set(double t);
    // The pending target, taken; none if there is none.
    std::optional<double> take();
    // Waits for a target until `stop()`; none once stopped.
    std::optional<double> wait();
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<double> m_target;
    bool m_stopped = false;
};

} // namespace media
