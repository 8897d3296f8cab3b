/*
 * A ring of samples under one mutex, filled at its tail by push and emptied from its head by
 * readData, which pads with zeros. Two counts advance with the reads: m_handed by all frames
 * including silence, m_headTime by real sound only. m_handedSound ties the two together, and
 * timeOfFrame counts back from it.
 */
#include "app/editor/SoundBuffer.h"

#include <algorithm>
#include <cstring>

SoundBuffer::SoundBuffer(std::size_t capacityFrames, int sampleRate)
    : m_rate(sampleRate)
    , m_samples(capacityFrames * kChannels)
{
    // Unbuffered: what the device reads is what it was handed, none held back in between.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

std::size_t SoundBuffer::room() const
{
    const std::lock_guard lock(m_mutex);
    return (m_samples.size() - m_size) / kChannels;
}

std::size_t SoundBuffer::queued() const
{
    const std::lock_guard lock(m_mutex);
    return m_size / kChannels;
}

void SoundBuffer::push(const float* frames, std::size_t count)
{
    const std::lock_guard lock(m_mutex);
    // Frames beyond the free room are dropped without a report; room() tells beforehand how many
    // fit.
    const std::size_t samples = std::min(count * kChannels, m_samples.size() - m_size);
    for (std::size_t i = 0; i < samples; ++i)
        m_samples[(m_head + m_size + i) % m_samples.size()] = frames[i];
    m_size += samples;
}

void SoundBuffer::clear(double at)
{
    // m_handed is not reset, since played frames are counted over the whole stream, across clears.
    const std::lock_guard lock(m_mutex);
    m_head = 0;
    m_size = 0;
    m_headTime = at;
    m_handedSound.reset();
}

std::optional<double> SoundBuffer::timeOfFrame(std::int64_t played) const
{
    const std::lock_guard lock(m_mutex);
    if (!m_handedSound || played > m_handedSound->first)
        return std::nullopt;
    // At a rate of 48000, with sound handed up to frame 96000 at 5.0 s, played = 72000 gives 5.0 −
    // 0.5 = 4.5 s.
    return m_handedSound->second - double(m_handedSound->first - played) / m_rate;
}

qint64 SoundBuffer::bytesAvailable() const
{
    // Always some: silence stands in for what is not decoded yet.
    return qint64(m_samples.size() * sizeof(float)) + QIODevice::bytesAvailable();
}

qint64 SoundBuffer::readData(char* data, qint64 maxSize)
{
    const std::lock_guard lock(m_mutex);
    // Rounds down to whole stereo frames, so that left and right never swap: 20 bytes become 4
    // samples, 16 bytes.
    const std::size_t wanted = std::size_t(maxSize) / (sizeof(float) * kChannels) * kChannels;
    const std::size_t taken = std::min(wanted, m_size);
    for (std::size_t i = 0; i < taken; ++i)
        std::memcpy(data + i * sizeof(float), &m_samples[(m_head + i) % m_samples.size()], sizeof(float));
    std::memset(data + taken * sizeof(float), 0, (wanted - taken) * sizeof(float));
    m_head = (m_head + taken) % m_samples.size();
    m_size -= taken;
    m_headTime += double(taken / kChannels) / m_rate;
    // Must come after m_headTime has advanced and before m_handed does, so that the pair marks the
    // end of the sound and not of the silence behind it.
    if (taken > 0)
        m_handedSound.emplace(m_handed + std::int64_t(taken / kChannels), m_headTime);
    m_handed += std::int64_t(wanted / kChannels);
    return qint64(wanted * sizeof(float));
}
