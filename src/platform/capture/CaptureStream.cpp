#include "platform/capture/CaptureStream.h"

#include "platform/capture/AudioCapture.h"
#include "platform/capture/AudioDevices.h"
#include "platform/capture/AudioServerWatch.h"
#include "platform/capture/CaptureError.h"
#include "platform/capture/FrameSource.h"
#include "platform/capture/MonotonicClock.h"
#include "platform/capture/PartWriter.h"
#include "platform/capture/RecordingOutput.h"
#include "platform/media/MovieWriter.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <QtConcurrent>
#include <thread>

namespace capture {

namespace {

constexpr int kDefaultFps = 30;
constexpr int kMaxFps = 240;
constexpr int64_t kSecondNs = 1'000'000'000;
// How long a detached output waits for the sound of its last frames beyond the sources' latency,
// and at most, before it ends without it.
constexpr int64_t kDrainMarginNs = 300'000'000;
constexpr int64_t kDrainMaxNs = 4 * kSecondNs;
constexpr auto kFirstFrameWait = std::chrono::seconds(5);
constexpr int64_t kUnknown = std::numeric_limits<int64_t>::min();
// A part's file shows nothing until every track has a first packet. Every track begins with this
// much silence, what the AAC encoder needs for its first packet: a source may have sent nothing
// yet, or only samples from before the part with its own for now a second or two late. The
// source's samples then follow, their first 43 ms let go.
constexpr int64_t kLeadSilence = 2 * 1024;
// How far a track may fall behind the picture before silence fills it (an idle output sends
// nothing), at least: longer than its source's delay, so that no sample it sends is taken for a late
// one.
// A source's first samples can come a second or two late, stamped with the time they were taken,
// so a track is filled only once its source has sent something.
constexpr int64_t kSoundLag = AudioCapture::kRate / 2;
constexpr char kSystemAudioSource[] = "@DEFAULT_MONITOR@";
// How often a lost source is looked for again.
constexpr auto kSoundRetry = std::chrono::milliseconds(500);

std::atomic<CaptureStream::Id> nextStreamId {1};

StreamConfiguration sanitized(StreamConfiguration config)
{
    if (config.fps < 1 || config.fps > kMaxFps)
        config.fps = kDefaultFps;
    config.size = QSize(std::max(2, config.size.width() & ~1), std::max(2, config.size.height() & ~1));
    config.queueDepth = std::max(1, config.queueDepth);
    return config;
}

// About two threads for every 1080p30 of pixels a second: enough to keep up with room to spare. More
// only cost CPU, as the encoder and the colour conversion spend more dividing the work among them.
int encoderThreads(QSize size, int fps)
{
    const double load = double(size.width()) * size.height() * fps / (1920.0 * 1080 * 30);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(int(std::ceil(load)) * 2, std::min(2, cores), cores);
}

int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

struct CaptureStream::Engine {
    Engine(const CaptureFilter& filter, const StreamConfiguration& config, CaptureStream* owner)
        : filter(filter)
        , config(sanitized(config))
        , owner(owner)
    {
    }
    ~Engine() { shutdown(); }

    struct Attached {
        RecordingOutput::Id id;
        std::shared_ptr<PartWriter> writer;
        int64_t firstSlot = 0;
        int64_t endSlot = -1; // set when detached: slots before it belong to the part
        int64_t deadlineNs = 0;
        std::vector<int64_t> audioStart; // per track: the source's sample count at the part's start
        std::vector<bool> audioDone;
    };

    enum class State { idle, running, stopped };

    int64_t slotTimeNs(int64_t slot) const { return t0Ns + slot * kSecondNs / config.fps; }
    int64_t partSamples(const Attached& a) const
    {
        return (a.endSlot - a.firstSlot) * AudioCapture::kRate / config.fps;
    }

    media::MovieSettings movieSettings(Codec codec) const
    {
        media::MovieSettings settings;
        settings.size = config.size;
        settings.fps = config.fps;
        settings.codec = codec;
        settings.audio.assign(trackCount(),
            media::AudioSource {AudioCapture::kRate, AudioCapture::kChannels, media::SampleFormat::f32});
        settings.fragmented = true;
        settings.threads = encoderThreads(config.size, config.fps);
        return settings;
    }

    size_t trackCount() const { return size_t(config.capturesAudio) + size_t(config.captureMicrophone); }

    void start()
    {
        const std::lock_guard life(lifecycle);
        {
            const std::lock_guard lock(mutex);
            if (state != State::idle)
                throw CaptureError(QStringLiteral("The capture has already run."));
        }
        try {
            source = makeFrameSource(filter, config);
            excludes = source->excludesWindows();
        } catch (...) {
            {
                const std::lock_guard lock(mutex);
                // The outputs attached before the start end empty, which removes their files.
                for (Attached& a : outputs)
                    a.writer->end(0);
                outputs.clear();
                state = State::stopped;
            }
            source.reset();
            throw;
        }
        // The picture starts at once. The sound joins it on the same clock when the server sends
        // its first samples (an idle output sends none); the tracks are silent until then.
        std::unique_lock lock(mutex);
        t0Ns = monotonicNs();
        state = State::running;
        audio.resize(trackCount());
        sources.resize(trackCount());
        generations.assign(trackCount(), 0);
        lost.assign(trackCount(), false);
        video = std::thread([this] { runVideo(); });
        if (trackCount() > 0)
            soundRetry = std::thread([this] { runSoundRetry(); });
        lock.unlock();
        if (config.capturesAudio)
            openAudio(0, kSystemAudioSource, "System audio");
        if (config.captureMicrophone) {
            QString device; // the server's default source
            if (!config.microphoneId.isEmpty()) {
                if (auto server = queryAudioServer())
                    device = server->microphone(config.microphoneId).value_or(QString());
            }
            openAudio(trackCount() - 1, device, "Microphone");
        }
        lock.lock();
        changed.wait_for(lock, kFirstFrameWait, [&] { return firstFrame || !stopReason.isEmpty(); });
        if (!firstFrame) {
            const QString reason
                = stopReason.isEmpty() ? QStringLiteral("The display shows no picture.") : stopReason;
            lock.unlock();
            shutdownLocked();
            throw CaptureError(reason);
        }
    }

    // A source the server refuses leaves its track silent: the picture is recorded all the same.
    void openAudio(size_t track, const QString& device, const char* name)
    {
        {
            const std::lock_guard lock(mutex);
            sources[track] = {device, name};
        }
        try {
            installAudio(track);
        } catch (const CaptureError& error) {
            const std::lock_guard lock(mutex);
            if (soundProblem.isEmpty())
                soundProblem = QString::fromUtf8(error.what());
        }
    }

    // Opens the track's source anew. Its samples are told apart from an earlier capture's by
    // `generation`, and placed on the recording's clock from their own first stamp on. Throws
    // CaptureError.
    void installAudio(size_t track)
    {
        std::unique_lock lock(mutex);
        const uint64_t generation = ++generations[track];
        for (Attached& a : outputs)
            a.audioStart[track] = kUnknown;
        const Source wanted = sources[track];
        lock.unlock();
        auto capture = std::make_unique<AudioCapture>(
            wanted.device, wanted.name,
            [this, track, generation](
                const AudioCapture::Block& block) { deliverAudio(track, generation, block); },
            [this, track, generation] { soundLost(track, generation); });
        lock.lock();
        if (generations[track] != generation) { // lost already
            retired.push_back(std::move(capture));
            return;
        }
        audio[track] = std::move(capture);
        lost[track] = false;
    }

    // On the source's own thread, which cannot end it: the track goes on in silence.
    void soundLost(size_t track, uint64_t generation)
    {
        const std::lock_guard lock(mutex);
        if (generations[track] != generation || state != State::running)
            return;
        ++generations[track];
        lost[track] = true;
        if (audio[track])
            retired.push_back(std::move(audio[track]));
        changed.notify_all();
        if (owner) {
            QMetaObject::invokeMethod(
                owner, [stream = owner, id = owner->id()] { emit stream->soundInterrupted(id); },
                Qt::QueuedConnection);
        }
    }

    // Opens the lost sources anew once the sound server answers again: a server restarts after a
    // crash or a device change, a microphone is plugged in again.
    void runSoundRetry()
    {
        AudioServerWatch server;
        const auto anyLost = [&] { return std::find(lost.begin(), lost.end(), true) != lost.end(); };
        std::unique_lock lock(mutex);
        while (!stopSound) {
            changed.wait(lock, [&] { return stopSound || anyLost(); });
            if (changed.wait_for(lock, kSoundRetry, [&] { return stopSound; }))
                break;
            std::vector<std::unique_ptr<AudioCapture>> closing;
            closing.swap(retired);
            const std::vector<bool> missing = lost;
            lock.unlock();
            closing.clear(); // off the lock: their threads may be waiting for it
            if (server.current()) {
                for (size_t track = 0; track < missing.size(); ++track) {
                    try {
                        if (missing[track])
                            installAudio(track);
                    } catch (const CaptureError&) { // not back yet: tried again
                    }
                }
            }
            lock.lock();
        }
    }

    void runVideo()
    {
        FramePtr last;
        for (int64_t slot = 0; !stopVideo;) {
            std::this_thread::sleep_until(
                std::chrono::steady_clock::time_point(std::chrono::nanoseconds(slotTimeNs(slot))));
            const int64_t now = monotonicNs();
            if (auto reason = source->update(now)) {
                report(*reason);
                return;
            }
            // Woken late, this picture belongs to the latest slot that is due; the ones skipped
            // repeat the picture before.
            const int64_t due = std::max(slot, floorDiv((now - t0Ns) * config.fps, kSecondNs));
            FramePtr frame = source->grab(now);
            const bool fresh = frame != nullptr;
            if (!frame)
                frame = last;
            if (!frame) {
                slot = due + 1; // nothing to show yet
                continue;
            }
            {
                const std::lock_guard lock(mutex);
                for (int64_t s = slot; s < due; ++s)
                    deliverVideo(last ? last : frame, s);
                deliverVideo(frame, due);
                stats.filled += due - slot + 1;
                stats.repeated += due - slot + (fresh ? 0 : 1);
                firstFrame = true;
                reap(now);
            }
            changed.notify_all();
            last = std::move(frame);
            slot = due + 1;
        }
    }

    // Under `mutex`.
    void deliverVideo(const FramePtr& frame, int64_t slot)
    {
        for (Attached& a : outputs) {
            if (a.endSlot >= 0 || slot < a.firstSlot)
                continue;
            if (!a.writer->pushVideo(frame, slot - a.firstSlot) && stats.dropped++ == 0)
                qWarning("The video encoder cannot keep up; frames are dropped.");
            fillSilence(a, slot);
        }
        nextSlot = slot + 1;
    }

    // Under `mutex`: keeps the sound tracks of `a` close behind its picture at `slot`.
    void fillSilence(Attached& a, int64_t slot)
    {
        const int64_t shown = (slot - a.firstSlot + 1) * AudioCapture::kRate / config.fps;
        for (size_t track = 0; track < audio.size(); ++track) {
            const AudioCapture* source = audio[track].get();
            const bool heard = source && source->started();
            const int64_t lag = heard ? std::max(kSoundLag,
                                    (source->latencyNs() + kDrainMarginNs) * AudioCapture::kRate / kSecondNs)
                                      : kSoundLag;
            if (slot == a.firstSlot)
                a.writer->pushAudio(int(track), {}, kLeadSilence);
            else if (shown > lag && (heard || !source))
                a.writer->pushAudio(int(track), {}, shown - lag);
        }
    }

    void deliverAudio(size_t track, uint64_t generation, const AudioCapture::Block& block)
    {
        const std::lock_guard lock(mutex);
        if (state != State::running || generations[track] != generation)
            return;
        const int64_t begin = block.firstSample;
        const int64_t end = begin + int64_t(block.samples.size()) / AudioCapture::kChannels;
        for (Attached& a : outputs) {
            if (a.audioDone[track])
                continue;
            int64_t& start = a.audioStart[track];
            if (start == kUnknown) // the sample taken when the part's first frame slot began
                start
                    = -floorDiv((block.anchorNs - slotTimeNs(a.firstSlot)) * AudioCapture::kRate, kSecondNs);
            const int64_t limit
                = a.endSlot >= 0 ? start + partSamples(a) : std::numeric_limits<int64_t>::max();
            const int64_t from = std::max(begin, start);
            const int64_t to = std::min(end, limit);
            if (to > from)
                a.writer->pushAudio(int(track),
                    block.samples.subspan(size_t(from - begin) * AudioCapture::kChannels,
                        size_t(to - from) * AudioCapture::kChannels),
                    from - start);
            if (a.endSlot >= 0 && end >= limit)
                a.audioDone[track] = true;
        }
        reap(monotonicNs());
    }

    // Under `mutex`: ends the detached outputs whose sound is complete, or has waited long enough.
    void reap(int64_t nowNs)
    {
        std::erase_if(outputs, [&](Attached& a) {
            if (a.endSlot < 0)
                return false;
            // A source that is not open (refused, or not yet started) has nothing to wait for.
            bool complete = true;
            for (size_t track = 0; track < a.audioDone.size(); ++track)
                complete = complete && (a.audioDone[track] || track >= audio.size() || !audio[track]);
            if (!complete && nowNs < a.deadlineNs)
                return false;
            a.writer->end(a.endSlot - a.firstSlot);
            return true;
        });
    }

    // Under `mutex`; reap() ends it once its sound is complete.
    void detach(Attached& a, int64_t nowNs)
    {
        int64_t latency = 0;
        for (const auto& source : audio) {
            if (source)
                latency = std::max(latency, source->latencyNs());
        }
        a.endSlot = std::max(nextSlot, a.firstSlot);
        a.deadlineNs = nowNs + std::min(latency + kDrainMarginNs, kDrainMaxNs);
    }

    void report(const QString& reason)
    {
        const std::lock_guard lock(mutex);
        if (!stopReason.isEmpty())
            return;
        stopReason = reason;
        changed.notify_all();
        if (owner) {
            QMetaObject::invokeMethod(
                owner, [stream = owner, id = owner->id(), reason] { emit stream->stopped(id, reason); },
                Qt::QueuedConnection);
        }
    }

    void shutdown()
    {
        const std::lock_guard life(lifecycle);
        shutdownLocked();
    }

    // Under `lifecycle`.
    void shutdownLocked()
    {
        {
            const std::lock_guard lock(mutex);
            if (state == State::idle) { // never started: its outputs end empty
                for (Attached& a : outputs)
                    a.writer->end(0);
                outputs.clear();
                state = State::stopped;
            }
            if (state == State::stopped && !source)
                return;
        }
        stopVideo = true;
        if (video.joinable())
            video.join();
        {
            const std::lock_guard lock(mutex);
            stopSound = true;
        }
        changed.notify_all();
        if (soundRetry.joinable())
            soundRetry.join();
        std::unique_lock lock(mutex);
        const int64_t now = monotonicNs();
        for (Attached& a : outputs) {
            if (a.endSlot < 0)
                detach(a, now);
        }
        reap(now);
        // The sound sources run on until the parts have their last samples.
        while (!outputs.empty()
            && std::any_of(audio.begin(), audio.end(), [](const auto& a) { return a != nullptr; })) {
            changed.wait_for(lock, std::chrono::milliseconds(10));
            reap(monotonicNs());
        }
        std::vector<std::unique_ptr<AudioCapture>> closing;
        closing.swap(audio);
        std::move(retired.begin(), retired.end(), std::back_inserter(closing));
        retired.clear();
        lock.unlock();
        closing.clear(); // joins their threads, which may be waiting for `mutex`
        lock.lock();
        for (Attached& a : outputs)
            a.writer->end(a.endSlot - a.firstSlot);
        outputs.clear();
        state = State::stopped;
        lock.unlock();
        source.reset();
    }

    const CaptureFilter filter;
    const StreamConfiguration config;
    std::mutex lifecycle; // start and shutdown, one at a time
    std::unique_ptr<FrameSource> source;
    std::thread video;
    std::atomic<bool> stopVideo {false};
    std::atomic<bool> excludes {false};

    std::mutex mutex; // guards everything below
    std::condition_variable changed;
    CaptureStream* owner;
    State state = State::idle;
    int64_t t0Ns = 0;
    int64_t nextSlot = 0; // the next slot the video thread fills
    bool firstFrame = false;
    QString stopReason;
    std::vector<Attached> outputs;
    // Per track (system audio, microphone): null where the server refused the source or it was lost.
    std::vector<std::unique_ptr<AudioCapture>> audio;
    struct Source {
        QString device; // empty: the server's default
        const char* name = nullptr;
    };
    std::vector<Source> sources; // per track
    std::vector<uint64_t> generations; // per track: the capture whose samples are taken
    std::vector<bool> lost; // per track: its source went away and is looked for again
    bool stopSound = false;
    std::thread soundRetry;
    // Captures that were lost, ended off their own threads.
    std::vector<std::unique_ptr<AudioCapture>> retired;
    QString soundProblem; // why a source was refused
    Statistics stats;
};

CaptureStream::CaptureStream(const CaptureFilter& filter, const StreamConfiguration& config, QObject* parent)
    : QObject(parent)
    , m_id(nextStreamId++)
    , m_engine(std::make_shared<Engine>(filter, config, this))
{
}

CaptureStream::~CaptureStream()
{
    {
        const std::lock_guard lock(m_engine->mutex);
        m_engine->owner = nullptr;
    }
    m_engine->shutdown();
}

const CaptureFilter& CaptureStream::filter() const
{
    return m_engine->filter;
}

const StreamConfiguration& CaptureStream::configuration() const
{
    return m_engine->config;
}

bool CaptureStream::excludesWindows() const
{
    return m_engine->excludes;
}

QString CaptureStream::soundProblem() const
{
    const std::lock_guard lock(m_engine->mutex);
    return m_engine->soundProblem;
}

CaptureStream::Statistics CaptureStream::statistics() const
{
    const std::lock_guard lock(m_engine->mutex);
    return m_engine->stats;
}

QFuture<void> CaptureStream::startCapture()
{
    return QtConcurrent::run([engine = m_engine] { engine->start(); });
}

QFuture<void> CaptureStream::stopCapture()
{
    return QtConcurrent::run([engine = m_engine] { engine->shutdown(); });
}

void CaptureStream::addRecordingOutput(RecordingOutput& output)
{
    Engine& e = *m_engine;
    if (output.m_writer)
        throw CaptureError(QStringLiteral("This recording output was used before."));
    {
        const std::lock_guard lock(e.mutex);
        if (e.state == Engine::State::stopped)
            throw CaptureError(QStringLiteral("The capture has stopped."));
    }
    // A part that cannot be written (a full disk) stops the stream, so that what it holds is saved.
    auto writer
        = PartWriter::open(output.path(), e.movieSettings(output.codec()), encoderQueueLength(e.config),
            output.reporter(), [engine = std::weak_ptr<Engine>(m_engine)](const QString& error) {
                if (const std::shared_ptr<Engine> running = engine.lock())
                    running->report(error);
            });
    const std::lock_guard lock(e.mutex);
    if (e.state == Engine::State::stopped) {
        writer->end(0);
        throw CaptureError(QStringLiteral("The capture has stopped."));
    }
    Engine::Attached a;
    a.id = output.id();
    a.writer = writer;
    a.firstSlot = e.nextSlot;
    a.audioStart.assign(e.trackCount(), kUnknown);
    a.audioDone.assign(e.trackCount(), false);
    e.outputs.push_back(std::move(a));
    output.m_writer = std::move(writer);
}

void CaptureStream::removeRecordingOutput(RecordingOutput& output)
{
    Engine& e = *m_engine;
    const std::lock_guard lock(e.mutex);
    auto it = std::find_if(e.outputs.begin(), e.outputs.end(),
        [&](const Engine::Attached& a) { return a.id == output.id() && a.endSlot < 0; });
    if (it == e.outputs.end())
        throw CaptureError(QStringLiteral("This recording output is not attached."));
    const int64_t now = monotonicNs();
    e.detach(*it, now);
    e.reap(now);
}

} // namespace capture
