#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <QIODevice>
#include <vector>

// The sound between the player's reading thread and the sound device: a bounded queue of
// interleaved stereo float frames. The device pulls from it on its own schedule and gets silence
// when it runs dry, so a late decode is heard as a gap, never as a stall. It keeps where in the
// stream handed to the device its sound lies, so that the device's own count of what it has
// played tells which output time is being heard.
class SoundBuffer : public QIODevice {
public:
    static constexpr int kChannels = 2;

    SoundBuffer(std::size_t capacityFrames, int sampleRate);

    // How many frames push() takes now.
    std::size_t room() const;
    std::size_t queued() const;
    void push(const float* frames, std::size_t count);
    // Empties the queue; the next frame pushed is the sound of output time `at` (seconds).
    void clear(double at);
    // The output time of the frame the device plays when it has played `played` frames of all it
    // was handed; none before any frame since the last clear() was handed, or when that frame is
    // silence put in after the queue ran dry. Earlier than the clear()'s time while the device
    // still plays what it was handed before.
    std::optional<double> timeOfFrame(std::int64_t played) const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const int m_rate;
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    std::size_t m_head = 0; // next sample to read
    std::size_t m_size = 0; // samples queued
    double m_headTime = 0; // output seconds of the frame at m_head
    std::int64_t m_handed = 0; // frames handed to the device, silence included
    // The end of the last frames of sound handed since clear(): the count handed then, and the
    // output time there.
    std::optional<std::pair<std::int64_t, double>> m_handedSound;
};
