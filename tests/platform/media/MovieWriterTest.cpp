/*
 * Writes movies through MovieWriter, directly or by way of the fixtures, and reads them back with
 * probe, FrameReader and readAudio. Video goes in by slot number or by time, audio by track and
 * time, and finish() completes the file; a plain file without it is removed when the writer is
 * destroyed. The tests cover track properties, the placing of frames and samples, feeding from
 * several threads, and what remains on disk after bad settings, a full disk or an abandoned
 * writer. Tones and numbered frames make it possible to tell where each piece of input ended up.
 */
#include "MediaTestFolders.h"

#include "fixtures/MovieFixture.h"
#include "fixtures/Tone.h"
#include "platform/media/AudioReader.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieInfo.h"
#include "platform/media/MovieWriter.h"

#include <gtest/gtest.h>
#include <thread>

using media::MediaError;
using media::MediaType;
using media::MovieSettings;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;

// Settings for a quick 320×240 encode with the given number of default audio sources. With none
// the movie has video only, and the frame rate stays at its default.
MovieSettings smallSettings(int audioTracks = 0)
{
    MovieSettings settings;
    settings.size = QSize(320, 240);
    settings.preset = "ultrafast";
    settings.audio.assign(audioTracks, media::AudioSource {});
    return settings;
}

// Hands on a pointer to the image's own pixels, so the image has to stay alive while the picture
// is in use. The calls below pass a temporary image, which lives until the whole writeVideo
// expression has ended.
media::Picture pictureOf(const QImage& image)
{
    return {
        image.constBits(), static_cast<int>(image.bytesPerLine()), image.size(), media::PixelLayout::bgr0};
}

// Doubles each value into a left and right pair, so {a, b} becomes {a, a, b, b}, the interleaved
// layout the default audio source takes.
std::vector<float> stereo(const std::vector<float>& mono)
{
    std::vector<float> samples(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        samples[2 * i] = samples[2 * i + 1] = mono[i];
    return samples;
}

// A view into the samples, not a copy, so the vector must outlive it. The range is not clamped:
// both ends have to lie within the samples. From 0.1 to 1.9 starts at sample 4800 and covers about
// 86400.
std::span<const float> stretch(const std::vector<float>& samples, double from, double to)
{
    return std::span<const float>(samples).subspan(
        static_cast<size_t>(from * kRate), static_cast<size_t>((to - from) * kRate));
}

} // namespace

TEST(MovieWriter, WritesTheTracksItWasGiven)
{
    struct Case {
        Codec codec;
        bool fragmented;
        const char* tag;
        const char* codecName;
    };
    for (const Case& c : {Case {Codec::h264, false, "avc1", "h264"}, Case {Codec::h264, true, "avc1", "h264"},
             Case {Codec::hevc, false, "hvc1", "hevc"}, Case {Codec::hevc, true, "hvc1", "hevc"}}) {
        SCOPED_TRACE(std::string(c.codecName) + (c.fragmented ? " fragmented" : " plain"));
        const TestFolder folder;
        fixtures::MovieSpec spec;
        spec.codec = c.codec;
        spec.fragmented = c.fragmented;
        spec.seconds = 2;
        spec.tones = {440, 660};
        fixtures::writeMovie(folder / "movie.mp4", spec);

        const media::MovieInfo info = media::probe(folder / "movie.mp4");
        EXPECT_NEAR(info.duration, 2.0, 0.03);
        EXPECT_TRUE(info.playable);
        ASSERT_EQ(info.count(MediaType::video), 1);
        ASSERT_EQ(info.count(MediaType::audio), 2);
        const media::TrackInfo& video = *info.track(MediaType::video);
        EXPECT_EQ(video.codec, c.codecName);
        EXPECT_EQ(video.codecTag, c.tag);
        EXPECT_EQ(video.size, QSize(320, 240));
        EXPECT_EQ(video.pixelFormat, "yuv420p");
        // Two seconds at 30 fps.
        EXPECT_EQ(video.frameCount, 60);
        EXPECT_NEAR(video.duration, 2.0, 0.001);
        for (int track = 0; track < 2; ++track) {
            const media::TrackInfo& audio = *info.track(MediaType::audio, track);
            EXPECT_EQ(audio.codec, "aac");
            EXPECT_EQ(audio.codecTag, "mp4a");
            EXPECT_EQ(audio.sampleRate, 48000);
            EXPECT_EQ(audio.channels, 2);
        }
        // Only the owner may read and write the movie, whether it is plain or fragmented.
        EXPECT_EQ(permissions(folder / "movie.mp4"), 0600u);
    }
}

TEST(MovieWriter, EachAudioTrackKeepsItsOwnSource)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.seconds = 2;
    spec.tones = {440, 1000};
    fixtures::writeMovie(folder / "movie.mp4", spec);

    const std::vector<float> first = media::readAudio(folder / "movie.mp4", 0);
    const std::vector<float> second = media::readAudio(folder / "movie.mp4", 1);
    EXPECT_NEAR(first.size() / double(kRate), 2.0, 0.03);
    // Each track is tested for its own tone and for the absence of the other one. Swapped tracks
    // would fail the first check, mixed ones the second.
    EXPECT_GT(fixtures::toneLevel(stretch(first, 0.1, 1.9), kRate, 440), 0.8);
    EXPECT_LT(fixtures::toneLevel(stretch(first, 0.1, 1.9), kRate, 1000), 0.01);
    EXPECT_GT(fixtures::toneLevel(stretch(second, 0.1, 1.9), kRate, 1000), 0.8);
    EXPECT_LT(fixtures::toneLevel(stretch(second, 0.1, 1.9), kRate, 440), 0.01);
}

TEST(MovieWriter, EqualSettingsGiveIdenticalCodecHeaders)
{
    for (const Codec codec : {Codec::h264, Codec::hevc}) {
        const TestFolder folder;
        fixtures::MovieSpec spec;
        spec.codec = codec;
        spec.tones = {440};
        fixtures::writeMovie(folder / "a.mp4", spec);
        // The second file differs in its content alone: frame numbers, tone and length. The codec
        // headers may depend on the settings but not on any of these.
        spec.firstFrame = 500;
        spec.tones = {880};
        spec.seconds = 1.5;
        fixtures::writeMovie(folder / "b.mp4", spec);

        const media::MovieInfo a = media::probe(folder / "a.mp4");
        const media::MovieInfo b = media::probe(folder / "b.mp4");
        // Two empty headers would also compare equal, so the comparison counts only once there is
        // something to compare.
        EXPECT_FALSE(a.track(MediaType::video)->extradata.empty());
        EXPECT_EQ(a.track(MediaType::video)->extradata, b.track(MediaType::video)->extradata);
        EXPECT_EQ(a.track(MediaType::audio)->extradata, b.track(MediaType::audio)->extradata);
    }
}

TEST(MovieWriter, FeedsFromOneThreadPerSource)
{
    const TestFolder folder;
    media::MovieWriter writer(folder / "movie.mp4", smallSettings(2));
    // Feeds one track with two seconds of tone in 200 pieces of 480 samples, 10 ms each. The
    // position goes into both the sine and the timestamp, so the piece at sample 480 continues the
    // wave and is stamped 10000 µs.
    const auto audio = [&writer](int track, double frequency) {
        constexpr int kChunk = 480;
        for (long at = 0; at < 2 * kRate; at += kChunk)
            writer.writeAudio(track, stereo(fixtures::sine(frequency, kRate, at, kChunk)),
                std::chrono::microseconds(at * 1000000 / kRate));
    };
    std::thread system(audio, 0, 440.0);
    std::thread microphone(audio, 1, 1000.0);
    // The video is written from this thread while the other two run. Nothing keeps the three in
    // step, so the writer must put up with one source being well ahead of another.
    for (int frame = 0; frame < 60; ++frame)
        writer.writeVideo(pictureOf(fixtures::numberedFrame(QSize(320, 240), frame)), std::int64_t {frame});
    // Both threads use the writer by reference and have to be done before it is finished, as
    // finish() closes the file to further samples.
    system.join();
    microphone.join();
    writer.finish();

    const media::MovieInfo info = media::probe(folder / "movie.mp4");
    EXPECT_NEAR(info.duration, 2.0, 0.03);
    EXPECT_EQ(info.track(MediaType::video)->frameCount, 60);
    EXPECT_GT(fixtures::toneLevel(media::readAudio(folder / "movie.mp4", 0), kRate, 440), 0.8);
    EXPECT_GT(fixtures::toneLevel(media::readAudio(folder / "movie.mp4", 1), kRate, 1000), 0.8);
}

TEST(MovieWriter, FramesGoToTheirSlots)
{
    const TestFolder folder;
    media::MovieWriter writer(folder / "movie.mp4", smallSettings());
    const QSize size(320, 240);
    // A position is either a time, which is rounded to a slot, or a slot number given as a 64-bit
    // integer. The return value tells whether the frame was taken.
    EXPECT_TRUE(writer.writeVideo(pictureOf(fixtures::numberedFrame(size, 0)), 0us));
    // 40 ms rounds to slot 1; 45 ms also does, so it is dropped; a gap to slot 30 is kept.
    EXPECT_TRUE(writer.writeVideo(pictureOf(fixtures::numberedFrame(size, 1)), 40000us));
    EXPECT_FALSE(writer.writeVideo(pictureOf(fixtures::numberedFrame(size, 99)), 45000us));
    EXPECT_TRUE(writer.writeVideo(pictureOf(fixtures::numberedFrame(size, 30)), std::int64_t {30}));
    // Slot 2 is still empty but lies before slot 30, which has been written, and frames can only
    // be added at the end. The number 99 marks the dropped frames, so one that slipped through
    // would be recognized.
    EXPECT_FALSE(writer.writeVideo(pictureOf(fixtures::numberedFrame(size, 99)), std::int64_t {2}));
    // A larger picture is scaled to the movie's size.
    EXPECT_TRUE(
        writer.writeVideo(pictureOf(fixtures::numberedFrame(QSize(640, 480), 31)), std::int64_t {31}));
    writer.finish();

    // The frames in slots 0, 1, 30 and 31. The gap is not filled with copies.
    EXPECT_EQ(media::probe(folder / "movie.mp4").track(MediaType::video)->frameCount, 4);
    media::FrameReader reader(folder / "movie.mp4");
    // The first frame at or after the time is returned: 0.034 s is just past slot 1 at 0.0333 s,
    // so the answer is the frame across the gap, number 30 at 1 s.
    for (const auto& [seconds, number] : {std::pair {0.0, 0}, {0.03, 1}, {0.034, 30}, {1.0, 30}, {1.02, 31}})
        EXPECT_EQ(fixtures::readFrameNumber(reader.frameAt(seconds).value_or(QImage())), number) << seconds;
}

TEST(MovieWriter, AudioGapsBecomeSilenceAndOverlapsAreDropped)
{
    const TestFolder folder;
    media::MovieWriter writer(folder / "movie.mp4", smallSettings(1));
    // Each tone starts at the same phase. The 0.3 s cut from the last piece are 132 whole waves of
    // 440 Hz, so the tone carries on smoothly where the remainder is attached.
    const auto tone
        = [](double seconds) { return stereo(fixtures::sine(440, kRate, 0, int(seconds * kRate))); };
    // Samples from before the start are cut; then a second of tone, a hole of half a second,
    // another second, and half a second that claims to start 0.3 s too early: its first
    // 0.3 s are dropped.
    writer.writeAudio(0, tone(0.5), -500000us);
    writer.writeAudio(0, tone(1.0), 0us);
    writer.writeAudio(0, tone(1.0), 1500000us);
    writer.writeAudio(0, tone(0.5), 2200000us);
    for (int frame = 0; frame < 60; ++frame)
        writer.writeVideo(pictureOf(fixtures::numberedFrame(QSize(320, 240), frame)), std::int64_t {frame});
    writer.finish();

    const std::vector<float> samples = media::readAudio(folder / "movie.mp4", 0);
    // Tone from 0 to 1 s, silence to 1.5 s, tone to 2.5 s, then the 0.2 s left of the last piece:
    // 2.7 s in all. The video ends at 2 s and does not shorten the audio.
    EXPECT_NEAR(samples.size() / double(kRate), 2.7, 0.03);
    EXPECT_GT(fixtures::toneLevel(stretch(samples, 0.05, 0.95), kRate, 440), 0.8);
    EXPECT_LT(fixtures::toneLevel(stretch(samples, 1.05, 1.45), kRate, 440), 0.01);
    EXPECT_GT(fixtures::toneLevel(stretch(samples, 1.55, 2.65), kRate, 440), 0.8);
}

TEST(MovieWriter, NeverReplacesAFile)
{
    const TestFolder folder;
    writeText(folder / "movie.mp4", "someone else's");
    // The constructor itself refuses, before any frame is written, and the file that was there
    // keeps its contents.
    EXPECT_THROW(media::MovieWriter(folder / "movie.mp4", smallSettings()), MediaError);
    EXPECT_EQ(readText(folder / "movie.mp4"), "someone else's");
}

TEST(MovieWriter, BadSettingsFailAndLeaveNoFile)
{
    struct Case {
        const char* name;
        QSize size;
        int fps;
        int sampleRate;
    };
    // The odd width cannot work with yuv420p, which stores colour at half the width and height.
    // The other cases leave a size, frame rate or sample rate of zero.
    for (const Case& c : {Case {"odd width", {321, 240}, 30, 48000}, Case {"no size", {}, 30, 48000},
             Case {"no frames", {320, 240}, 0, 48000}, Case {"no sample rate", {320, 240}, 30, 0}}) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        MovieSettings settings = smallSettings(1);
        settings.size = c.size;
        settings.fps = c.fps;
        settings.audio[0].sampleRate = c.sampleRate;
        EXPECT_THROW(media::MovieWriter(folder / "movie.mp4", settings), MediaError);
        // The settings are refused without leaving behind even an empty file at the path.
        EXPECT_TRUE(namesIn(folder.path()).empty());
    }
}

TEST(MovieWriter, AbandonedWriterRemovesItsFile)
{
    const TestFolder folder;
    {
        media::MovieWriter writer(folder / "movie.mp4", smallSettings());
        writer.writeVideo(pictureOf(fixtures::numberedFrame(QSize(320, 240), 0)), std::int64_t {0});
    }
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(MovieWriter, FullDiskFailsAndKeepsOnlyAFragmentedFile)
{
    for (const bool fragmented : {false, true}) {
        SCOPED_TRACE(fragmented ? "fragmented" : "plain");
        // 163840 bytes, mounted anew for each mode so that the second starts with an empty disk.
        const ScratchFileSystem tiny(160 << 10);
        if (!tiny.available())
            GTEST_SKIP() << "mounting a small file system needs root";
        MovieSettings settings = smallSettings();
        settings.fragmented = fragmented;
        const fs::path file = tiny.path() / "movie.mp4";
        {
            media::MovieWriter writer(file, settings);
            // The disk may run full during any writeVideo or not until finish() flushes what is
            // held back, so both are inside the same try.
            const auto fill = [&] {
                for (int frame = 0; frame < 600; ++frame)
                    writer.writeVideo(pictureOf(fixtures::numberedFrame(QSize(320, 240), frame, frame)),
                        std::int64_t {frame});
                writer.finish();
            };
            try {
                fill();
                FAIL() << "twenty seconds of busy video fit into 160 KiB";
            } catch (const MediaError& error) {
                EXPECT_EQ(error.code(), -ENOSPC) << error.what();
            }
            // A failed writer stays failed: a second finish() must not pretend that the movie was
            // completed.
            EXPECT_THROW(writer.finish(), MediaError);
        }
        if (!fragmented) {
            // The writer was destroyed at the end of the block above, and for a plain file that
            // removes the remains, which could not be played without a finished index.
            EXPECT_TRUE(namesIn(tiny.path()).empty());
            continue;
        }
        // What a crash-safe part got onto the disk is kept: its complete fragments play.
        EXPECT_EQ(namesIn(tiny.path()), std::set<std::string> {"movie.mp4"});
        const media::MovieInfo info = media::probe(file);
        EXPECT_TRUE(info.playable);
        EXPECT_GE(info.duration, 1.0);
        EXPECT_EQ(fixtures::readFrameNumber(media::frameAt(file, 0.5).value_or(QImage())), 15);
    }
}

TEST(MovieWriter, RefusesSamplesOfTheWrongKindAndStaysUsable)
{
    const TestFolder folder;
    media::MovieWriter writer(folder / "movie.mp4", smallSettings(1));
    // The default source takes float samples, so 16-bit ones are refused. In the next call the
    // samples are right but the track is not: with one audio track the only valid index is 0.
    EXPECT_THROW(writer.writeAudio(0, std::vector<std::int16_t>(960), 0us), MediaError);
    EXPECT_THROW(writer.writeAudio(1, std::vector<float>(960), 0us), MediaError);

    // The refused calls must have left no trace: the same track still accepts sound at time zero,
    // and the movie can be finished and played.
    writer.writeAudio(0, stereo(fixtures::sine(440, kRate, 0, kRate)), 0us);
    writer.writeVideo(pictureOf(fixtures::numberedFrame(QSize(320, 240), 0)), std::int64_t {0});
    writer.finish();
    EXPECT_TRUE(media::probe(folder / "movie.mp4").playable);
}
