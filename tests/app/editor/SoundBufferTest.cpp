/*
 * Pushes constant sound into a SoundBuffer, pulls it the way an output device would, and checks
 * which output time belongs to each frame handed over. Frame numbers count all that was pulled,
 * silence included, and run on across a clear, whose argument becomes the time of the next sound
 * pushed.
 */
#include "app/editor/SoundBuffer.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
// Frame times are sums of sample lengths.
constexpr double kExact = 1e-9;

class SoundBufferTest : public ::testing::Test {
protected:
    void push(std::size_t frames)
    {
        const std::vector<float> sound(frames * SoundBuffer::kChannels, 0.5f);
        m_buffer.push(sound.data(), frames);
    }
    // What the device takes in one pull: the queued sound, then silence.
    void pull(std::size_t frames)
    {
        std::vector<char> data(frames * SoundBuffer::kChannels * sizeof(float));
        ASSERT_EQ(m_buffer.read(data.data(), qint64(data.size())), qint64(data.size()));
    }

    SoundBuffer m_buffer {kRate, kRate};
};

} // namespace

TEST_F(SoundBufferTest, TellsTheOutputTimeOfEveryFrameOfSoundHanded)
{
    m_buffer.clear(2.0);
    EXPECT_EQ(m_buffer.timeOfFrame(0), std::nullopt) << "nothing handed yet";
    push(960);
    pull(480);
    pull(1000); // 480 frames of sound, then 520 of silence
    EXPECT_NEAR(m_buffer.timeOfFrame(0).value_or(-1), 2.0, kExact);
    EXPECT_NEAR(m_buffer.timeOfFrame(480).value_or(-1), 2.01, kExact);
    // Frame 960 is one past the last frame of sound and still has a time, the end of that sound:
    // 2.0 + 960 / 48000 = 2.02.
    EXPECT_NEAR(m_buffer.timeOfFrame(960).value_or(-1), 2.02, kExact);
    EXPECT_EQ(m_buffer.timeOfFrame(961), std::nullopt) << "the silence after the queue ran dry";
}

TEST_F(SoundBufferTest, WhatWasHandedBeforeAClearComesBeforeItsTime)
{
    push(480);
    pull(1200); // sound of an earlier position, then silence
    m_buffer.clear(5.0);
    EXPECT_EQ(m_buffer.timeOfFrame(1200), std::nullopt) << "no sound of the new position handed yet";
    push(480);
    pull(480);
    EXPECT_NEAR(m_buffer.timeOfFrame(1200).value_or(-1), 5.0, kExact);
    EXPECT_NEAR(m_buffer.timeOfFrame(1680).value_or(-1), 5.01, kExact);
    // Counted back from frame 1200, where 5.0 starts: 960 frames earlier is 960 / 48000 = 0.02 s
    // less.
    EXPECT_NEAR(m_buffer.timeOfFrame(240).value_or(-1), 5.0 - 0.02, kExact)
        << "still playing what came before";
}
