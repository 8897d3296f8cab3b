/*
 * Decodes one audio track of a movie into a single vector of mono floats at the wanted rate.
 * Packets of the track go through the decoder, and its frames through a resampler that appends to
 * the vector, whose length doubles as the current position in time. At the end of the file the
 * decoder is drained first, then the resampler.
 */
#include "platform/media/AudioReader.h"

#include "platform/media/Decoder.h"
#include "platform/media/InputFile.h"
#include "platform/media/MediaError.h"

namespace media {

namespace {

int audioStream(const InputFile& input, int track)
{
    // `track` counts among the audio streams, so it is matched against the per-type index, while
    // the stream's index in the file is returned.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && input.typeIndex(i) == track)
            return static_cast<int>(i);
    }
    throw MediaError(input.context(("There is no audio track " + std::to_string(track) + " in").c_str()));
}

} // namespace

std::vector<float> readAudio(const std::filesystem::path& movie, int track, int sampleRate)
{
    InputFile input(movie);
    const int index = audioStream(input, track);
    const AVStream* stream = input->streams[index];
    Decoder decoder(stream, input.context("Can’t decode the audio of"));
    SwrContext* made = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av::check(swr_alloc_set_opts2(&made, &mono, AV_SAMPLE_FMT_FLT, sampleRate, &decoder.get()->ch_layout,
                  decoder.get()->sample_fmt, decoder.get()->sample_rate, 0, nullptr),
        input.context("Can’t convert the audio of"));
    // Takes ownership before swr_init can throw; `made` stays in use as a plain pointer to the
    // same context.
    const av::ResampleContext resampler(made);
    av::check(swr_init(made), input.context("Can’t convert the audio of"));

    std::vector<float> samples;
    const av::Packet packet = av::makePacket();
    const av::Frame frame = av::makeFrame();
    const auto take = [&](const AVFrame* data) {
        // Fills holes with silence, including a late start. At 16000 Hz a frame stamped 0.1 s
        // belongs at sample 1600; if 1000 are collected, 600 zeros are added. A frame stamped
        // earlier than the end is simply appended.
        if (data && data->pts != AV_NOPTS_VALUE) {
            const int64_t at = av_rescale_q(data->pts, stream->time_base, {1, sampleRate});
            if (at > static_cast<int64_t>(samples.size()))
                samples.resize(at, 0.0f);
        }
        const int capacity = swr_get_out_samples(made, data ? data->nb_samples : 0);
        const size_t offset = samples.size();
        samples.resize(offset + capacity);
        auto* out = reinterpret_cast<uint8_t*>(samples.data() + offset);
        const int count = av::check(swr_convert(made, &out, capacity,
                                        data ? const_cast<const uint8_t**>(data->extended_data) : nullptr,
                                        data ? data->nb_samples : 0),
            input.context("Can’t convert the audio of"));
        // Cuts the estimated capacity back to what was written, since the length must stay exact
        // for the next gap check.
        samples.resize(offset + count);
    };
    bool more = true;
    while (more) {
        more = input.read(packet.get());
        if (more && packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        // A null packet at the end of the file makes the decoder release its delayed frames, which
        // the loop below still collects.
        decoder.send(more ? packet.get() : nullptr);
        av_packet_unref(packet.get());
        while (decoder.receive(frame.get())) {
            take(frame.get());
            av_frame_unref(frame.get());
        }
    }
    take(nullptr);
    return samples;
}

} // namespace media
