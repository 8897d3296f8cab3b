/*
 * Turns captured PCM of varying format and rate into AAC frames on a gapless 48 kHz stereo time
 * line. write() resamples a block, compares its time with m_nextSample, pads or trims, and queues
 * the rest in a FIFO, from which encodeFrames() cuts whole encoder frames. finish() must come
 * last: it drains the resampler, fills up the last frame and flushes the encoder.
 */
#include "platform/media/AudioEncoder.h"

#include "platform/media/MediaError.h"

#include <algorithm>

namespace media {

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// Time stamps of captured audio wobble; within this the samples simply follow on.
constexpr int64_t kSlack = kRate * 40 / 1000;

AVSampleFormat inputFormat(SampleFormat format)
{
    return format == SampleFormat::s16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

} // namespace

AudioEncoder::AudioEncoder(OutputFile& output, const AudioSource& source, int bitRate, Sink sink)
    : TrackEncoder(output, std::move(sink), "aac")
    , m_source(source)
    , m_frame(av::makeFrame())
    , m_converted(kChannels)
{
    if (source.sampleRate < 8000 || source.sampleRate > 384000 || source.channels < 1 || source.channels > 8)
        throw MediaError("Audio of " + std::to_string(source.channels) + " channels at "
            + std::to_string(source.sampleRate) + " Hz can’t be recorded");
    AVCodecContext* context = encoder();
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = kRate;
    av_channel_layout_default(&context->ch_layout, kChannels);
    context->bit_rate = bitRate;
    context->time_base = {1, kRate};
    av::Dictionary options;
    // The encoder must be open before the FIFO and frame below are made, as opening it sets
    // frame_size.
    open(options);

    AVChannelLayout input {};
    av_channel_layout_default(&input, source.channels);
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &context->ch_layout, AV_SAMPLE_FMT_FLTP, kRate, &input,
        inputFormat(source.format), source.sampleRate, 0, nullptr);
    // Owned before the checks, so that a throw from either one still frees the resampler.
    m_resampler.reset(resampler);
    av::check(made, m_context);
    av::check(swr_init(resampler), m_context);

    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, context->frame_size));
    if (!m_fifo)
        throw MediaError("Out of memory", AVERROR(ENOMEM));
    m_frame->format = AV_SAMPLE_FMT_FLTP;
    m_frame->sample_rate = kRate;
    m_frame->nb_samples = context->frame_size;
    av::check(av_channel_layout_copy(&m_frame->ch_layout, &context->ch_layout), m_context);
    av::check(av_frame_get_buffer(m_frame.get(), 0), m_context);
}

void AudioEncoder::write(const void* samples, int frames, std::chrono::microseconds time)
{
    // An upper bound that includes samples still held in the resampler; the buffers grow to it and
    // are reused by later calls.
    const int capacity = swr_get_out_samples(m_resampler.get(), frames);
    float* planes[kChannels];
    for (int channel = 0; channel < kChannels; ++channel) {
        if (m_converted[channel].size() < static_cast<size_t>(capacity))
            m_converted[channel].resize(capacity);
        planes[channel] = m_converted[channel].data();
    }
    const auto* input = static_cast<const uint8_t*>(samples);
    const int count = av::check(
        swr_convert(m_resampler.get(), reinterpret_cast<uint8_t**>(planes), capacity, &input, frames),
        m_context);

    // Microseconds become output samples: 1,000,000 µs is sample 48000. With m_nextSample at 45000
    // the gap of 3000 exceeds the slack of 1920, so 3000 silent samples go in first; with
    // m_nextSample at 50000 the first 2000 samples overlap and are skipped. With it at 47000 the
    // block just follows on.
    const int64_t at = av_rescale(time.count(), kRate, 1000000);
    int skip = 0;
    if (at - m_nextSample > kSlack)
        pushSilence(at - m_nextSample);
    else if (m_nextSample - at > kSlack)
        skip = static_cast<int>(std::min<int64_t>(count, m_nextSample - at));
    for (float*& plane : planes)
        plane += skip;
    push(planes, count - skip);
    encodeFrames();
}

void AudioEncoder::finish()
{
    float* planes[kChannels];
    const int capacity = swr_get_out_samples(m_resampler.get(), 0);
    for (int channel = 0; channel < kChannels; ++channel) {
        // At least one element, so that the plane pointers refer to real storage even when nothing
        // is left to drain.
        m_converted[channel].resize(std::max<size_t>(m_converted[channel].size(), std::max(capacity, 1)));
        planes[channel] = m_converted[channel].data();
    }
    const int count = av::check(
        swr_convert(m_resampler.get(), reinterpret_cast<uint8_t**>(planes), capacity, nullptr, 0), m_context);
    push(planes, count);
    // Fill the last frame with silence. A short last frame would end the track inside an
    // AAC frame, and a join, which cannot trim inside a track, would then play the frame's
    // padding and shift everything after it.
    const int frameSize = encoder()->frame_size;
    // The outer remainder turns a full frame of padding into none. With frames of 1024, 1500
    // queued samples leave 476 over and need 548 more, while 2048 queued samples need 0.
    pushSilence((frameSize - av_audio_fifo_size(m_fifo.get()) % frameSize) % frameSize);
    encodeFrames();
    // A null frame tells the encoder that no more input comes, so it hands out the packets it
    // still holds.
    encode(nullptr);
}

void AudioEncoder::pushSilence(int64_t count)
{
    // One block of zeros serves both channels; the FIFO just reads from it, which makes the
    // const_cast harmless.
    const std::vector<float> zeros(encoder()->frame_size, 0.0f);
    float* planes[kChannels];
    std::fill(std::begin(planes), std::end(planes), const_cast<float*>(zeros.data()));
    while (count > 0) {
        const int chunk = static_cast<int>(std::min<int64_t>(count, encoder()->frame_size));
        push(planes, chunk);
        // Encoding after each chunk keeps the FIFO small even for a long gap.
        encodeFrames();
        count -= chunk;
    }
}

void AudioEncoder::push(float** planes, int count)
{
    // Reached when write() skips a whole block as overlap.
    if (count <= 0)
        return;
    if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes), count) < count)
        throw MediaError(m_context, AVERROR(ENOMEM));
    // Silence counts here too, which keeps m_nextSample in step with the time stamps write()
    // compares it to.
    m_nextSample += count;
}

void AudioEncoder::encodeFrames()
{
    const int frameSize = encoder()->frame_size;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize) {
        // The encoder may still hold a reference to the previous contents; this gives the frame
        // its own buffer before it is overwritten.
        av::check(av_frame_make_writable(m_frame.get()), m_context);
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), frameSize);
        m_frame->pts = m_encodedSamples;
        m_encodedSamples += frameSize;
        encode(m_frame.get());
    }
}

} // namespace media
