#pragma once

// Internal to the media layer.

#include "platform/media/MovieWriter.h"
#include "platform/media/TrackEncoder.h"

#include <vector>

namespace media {

// One audio track of a MovieWriter: resampling to 48 kHz stereo, a FIFO that cuts the
// samples into the encoder's frames, and the native AAC encoder.
class AudioEncoder : public TrackEncoder {
public:
    AudioEncoder(OutputFile& output, const AudioSource& source, int bitRate, Sink sink);

    const AudioSource& source() const { return m_source; }
    // `frames` samples per channel, interleaved in the source's format, the first at `time`.
    void write(const void* samples, int frames, std::chrono::microseconds time);
    void finish();

private:
    void pushSilence(int64_t count);
    void push(float** planes, int count);
    void encodeFrames();

    AudioSource m_source;
    av::ResampleContext m_resampler;
    av::AudioFifo m_fifo;
    av::Frame m_frame;
    std::vector<std::vector<float>> m_converted;
    int64_t m_nextSample = 0; // where the next sample goes, in output samples from the start
    int64_t m_encodedSamples = 0;
};

} // namespace media
