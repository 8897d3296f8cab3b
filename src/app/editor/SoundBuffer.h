#pragma once

#include <cstddef>
#include <mutex>
#include <QIODevice>
#include <vector>

// The sound between the player's reading thread and the sound device: a bounded queue of
// interleaved stereo float frames. The device pulls from it on its own schedule and gets silence
// when it runs dry, so a late decode is heard as a gap, never as a stall.
class SoundBuffer : public QIODevice {
public:
    static constexpr int kChannels = 2;

    explicit SoundBuffer(std::size_t capacityFrames);

    // How many frames push() takes now.
    std::size_t room() const;
    std::size_t queued() const;
    void push(const float* frames, std::size_t count);
    void clear();

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    std::size_t m_head = 0; // next sample to read
    std::size_t m_size = 0; // samples queued
};
