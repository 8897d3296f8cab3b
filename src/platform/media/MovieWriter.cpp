#include "platform/media/MovieWriter.h"

#include "platform/media/AudioEncoder.h"
#include "platform/media/FilePlacement.h"
#include "platform/media/MediaError.h"
#include "platform/media/OutputFile.h"
#include "platform/media/VideoEncoder.h"

#include <mutex>
#include <optional>
#include <unistd.h>

namespace media {

namespace {

constexpr std::chrono::microseconds kFragmentDuration(100'000);

} // namespace

struct MovieWriter::State {
    // An empty `name`: the writer creates the file at `path` and removes it when it fails.
    State(const std::filesystem::path& path, std::string name, const MovieSettings& settings)
        : path(path)
        , ownsFile(name.empty())
        , name(ownsFile ? path.filename().string() : std::move(name))
        , settings(settings)
    {
        if (ownsFile)
            createPrivateFile(path);
        try {
            open();
        } catch (...) {
            close();
            throw;
        }
    }

    ~State()
    {
        if (!finished)
            close();
    }

    void open()
    {
        output.emplace(path, name);
        const auto sink = [this](AVPacket* packet) {
            const std::lock_guard lock(muxing);
            output->write(packet);
        };
        video.emplace(*output, settings, sink);
        for (const AudioSource& source : settings.audio)
            audio.emplace_back(
                std::make_unique<Track<AudioEncoder>>(*output, source, settings.audioBitRate, sink));
        av::Dictionary options;
        // Each fragment goes to the file as soon as it is complete, not when the buffer fills.
        if (settings.fragmented) {
            output->get()->flags |= AVFMT_FLAG_FLUSH_PACKETS;
            // A fragment also ends between key frames, so that a process that dies loses little.
            options.set("frag_duration", std::to_string(kFragmentDuration.count()));
        }
        // delay_moov: the index waits for the first fragment, so that it can carry the edit list
        // that hides the AAC priming; without it the muxer shifts every track instead.
        options.set("movflags",
            settings.fragmented ? "frag_keyframe+empty_moov+delay_moov+default_base_moof" : "+faststart");
        output->begin(
            options, settings.fragmented ? OutputFile::Order::asWritten : OutputFile::Order::interleaved);
        begun = true;
    }

    // Drops the muxer without a trailer. A fragmented file that failed after its header keeps
    // what it holds: its complete fragments play, and a crash-safe part is there to keep them.
    // Any other unfinished file is removed. The encoders stay (unused) so that a late call
    // from a producer thread finds its track and is refused.
    void close()
    {
        const int64_t complete = output ? output->completeBytes() : 0;
        output.reset();
        if (!ownsFile)
            return;
        if (!(settings.fragmented && begun && failure))
            ::unlink(path.c_str());
        else if (::truncate(path.c_str(), complete) != 0) // a fragment cut short by the failure
            ::unlink(path.c_str());
    }

    // Runs `work` for one source, turning the writer unusable at its first failure.
    template <typename Encoder, typename Work> auto feed(Encoder& track, Work&& work)
    {
        const std::lock_guard lock(track.mutex);
        if (finished)
            throw MediaError("The movie “" + name + "” is already finished");
        if (const std::optional<std::string> message = failed())
            throw MediaError(*message);
        try {
            return work(track.encoder);
        } catch (const std::exception& error) {
            fail(error.what());
            throw;
        }
    }

    // `count` values, interleaved; a caller's mistake leaves the writer usable.
    void writeAudio(
        int track, const void* samples, size_t count, SampleFormat format, std::chrono::microseconds time)
    {
        if (track < 0 || track >= static_cast<int>(audio.size()))
            throw MediaError("The movie has no audio track " + std::to_string(track));
        const AudioSource& source = audio[track]->encoder.source();
        if (source.format != format)
            throw MediaError("Audio track " + std::to_string(track) + " takes "
                + (source.format == SampleFormat::f32 ? "float" : "16-bit") + " samples");
        feed(*audio[track], [&](AudioEncoder& encoder) {
            encoder.write(samples, static_cast<int>(count / source.channels), time);
        });
    }

    std::optional<std::string> failed()
    {
        const std::lock_guard lock(muxing);
        return failure;
    }

    void fail(const std::string& message)
    {
        const std::lock_guard lock(muxing);
        if (!failure)
            failure = message;
    }

    template <typename Encoder> struct Track {
        template <typename... Args>
        explicit Track(Args&&... args)
            : encoder(std::forward<Args>(args)...)
        {
        }
        std::mutex mutex;
        Encoder encoder;
    };

    const std::filesystem::path path;
    const bool ownsFile;
    const std::string name;
    const MovieSettings settings;
    std::optional<OutputFile> output;
    std::mutex muxing; // guards the muxer and `failure`
    std::optional<Track<VideoEncoder>> video;
    std::vector<std::unique_ptr<Track<AudioEncoder>>> audio;
    std::optional<std::string> failure;
    bool begun = false; // the header is written
    bool finished = false; // written under every track's mutex
};

MovieWriter::MovieWriter(const std::filesystem::path& path, const MovieSettings& settings)
    : m(std::make_unique<State>(path, std::string(), settings))
{
}

MovieWriter::MovieWriter(PendingFile& file, const MovieSettings& settings)
    : m(std::make_unique<State>(file.path(), file.name(), settings))
{
}

MovieWriter::~MovieWriter() = default;

const MovieSettings& MovieWriter::settings() const
{
    return m->settings;
}

bool MovieWriter::writeVideo(const Picture& picture, std::int64_t index)
{
    return m->feed(*m->video, [&](VideoEncoder& encoder) { return encoder.write(picture, index); });
}

bool MovieWriter::writeVideo(const VideoFrame& frame, std::int64_t index)
{
    return m->feed(*m->video, [&](VideoEncoder& encoder) { return encoder.write(frame, index); });
}

bool MovieWriter::writeVideo(const Picture& picture, std::chrono::microseconds time)
{
    return writeVideo(picture, av_rescale(time.count(), m->settings.fps, 1000000));
}

void MovieWriter::writeAudio(int track, std::span<const float> samples, std::chrono::microseconds time)
{
    m->writeAudio(track, samples.data(), samples.size(), SampleFormat::f32, time);
}

void MovieWriter::writeAudio(int track, std::span<const std::int16_t> samples, std::chrono::microseconds time)
{
    m->writeAudio(track, samples.data(), samples.size(), SampleFormat::s16, time);
}

void MovieWriter::finish()
{
    State& state = *m;
    std::vector<std::unique_lock<std::mutex>> locks;
    locks.emplace_back(state.video->mutex);
    for (auto& track : state.audio)
        locks.emplace_back(track->mutex);
    if (state.finished && state.failure)
        throw MediaError(*state.failure);
    if (state.finished)
        return;
    try {
        if (state.failure)
            throw MediaError(*state.failure);
        state.video->encoder.finish();
        for (auto& track : state.audio)
            track->encoder.finish();
        const std::lock_guard lock(state.muxing);
        state.output->finish();
        state.finished = true;
    } catch (const std::exception& error) {
        if (!state.failure)
            state.failure = error.what();
        state.close();
        state.finished = true;
        throw;
    }
}

} // namespace media
