/*
 * Turns an edit of a source movie into a finished file, either a movie or an animated GIF. An edit
 * that can be copied goes straight to the cutter; otherwise the edit is built into a composition,
 * read picture by picture and written anew. A helper thread fetches the pictures into a short
 * queue while the calling thread writes them and checks for a stop between pictures. New files are
 * written through a pending file, and place() is called only once the writer has finished. An
 * error or a stop leaves as an exception before that point.
 */
#include "app/editor/EditRenderer.h"
#include "app/recording/RecError.h"
#include "kit/GIFPlan.h"
#include "platform/media/CompositionReader.h"
#include "platform/media/GifWriter.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieCut.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/Pictures.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace EditRenderer {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(200);
constexpr double kGifFps = 10;
constexpr double kGifSeconds = 30;
constexpr QSize kGifBox {640, 640};
// Has to agree with kGifFps: 10 pictures a second last 100 / 10 = 10 centiseconds each.
constexpr int kGifDelay = 10; // centiseconds
constexpr int kAudioBlock = 4096; // stereo frames

// Calls `progress` at most every 0.2 s.
class Throttle {
public:
    explicit Throttle(const std::function<void(double)>& progress)
        : m_progress(progress)
        , m_last(Clock::now())
    {
    }
    // The clock starts at construction, so a job shorter than 0.2 s reports nothing, and the last
    // fraction before the end may be left out. With a picture every 10 ms, about one call in
    // twenty gets through.
    void operator()(double fraction)
    {
        const auto now = Clock::now();
        if (m_progress && now - m_last >= kProgressInterval) {
            m_last = now;
            m_progress(fraction);
        }
    }

private:
    // A reference: the caller's function has to outlive the throttle.
    const std::function<void(double)>& m_progress;
    Clock::time_point m_last;
};

media::MovieSettings settingsFor(const media::CompositionReader& reader, Codec codec, bool audio)
{
    media::MovieSettings settings;
    const QSize size = reader.frameSize();
    // Clearing the lowest bit makes each side even, and the minimum keeps a tiny picture from
    // ending at 0: 1081 becomes 1080, and 1 becomes 0 and then 2.
    settings.size = QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1));
    settings.fps = reader.frameRate();
    settings.codec = codec;
    settings.preset = "fast";
    // CRF scales differ between the two codecs, so one number would not give both the same
    // quality.
    settings.crf = codec == Codec::hevc ? 20 : 18;
    settings.rotation = reader.rotation();
    settings.audioBitRate = 192000;
    if (audio)
        settings.audio.push_back({media::CompositionReader::kSampleRate, media::CompositionReader::kChannels,
            media::SampleFormat::f32});
    return settings;
}

// What `fetch` gives for each of `times`, made on a thread of their own a few ahead of the
// caller, which takes them with next() in order.
template <typename Item> class Ahead {
public:
    // The times are copied into the thread, but whatever `fetch` holds by reference has to outlive
    // this object. The thread may run before the constructor returns, which works because the
    // members it uses are declared, and so made, before it.
    Ahead(const std::vector<double>& times, std::function<Item(double)> fetch)
        : m_thread(
            [this, times, fetch = std::move(fetch)](std::stop_token stop) { make(times, fetch, stop); })
    {
    }

    // The next item. Throws what fetching threw.
    Item next()
    {
        std::unique_lock lock(m_mutex);
        // Call next() at most once per time: after the last item neither condition comes true and
        // the wait would not end. Items fetched before a failure are still handed out first.
        m_changed.wait(lock, [&] { return !m_items.empty() || m_error; });
        if (m_items.empty())
            std::rethrow_exception(m_error);
        Item item = std::move(m_items.front());
        m_items.pop_front();
        m_changed.notify_all();
        return item;
    }

private:
    static constexpr size_t kAhead = 8;

    void make(
        const std::vector<double>& times, const std::function<Item(double)>& fetch, std::stop_token stop)
    {
        try {
            for (const double time : times) {
                // Fetched without the lock, so the caller can take queued items during a slow
                // decode.
                Item item = fetch(time);
                std::unique_lock lock(m_mutex);
                // With eight items queued the thread waits here holding a ninth. The stop token
                // wakes it, so the destructor's join is not held up by a full queue.
                if (!m_changed.wait(lock, stop, [&] { return m_items.size() < kAhead; }))
                    return;
                m_items.push_back(std::move(item));
                m_changed.notify_all();
            }
        } catch (...) {
            // An exception that left the thread's function would end the program. It is kept for
            // next() to throw on the caller's thread.
            const std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<Item> m_items;
    std::exception_ptr m_error;
    std::jthread m_thread; // last: stopped and joined before the rest goes
};

// Ends an export whose stop was asked for; what it wrote so far goes with it.
void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw media::MediaError("The export was stopped.");
}

// Encodes the built composition, with pictures leading and sound following. Pictures are numbered
// by their place in frameTimes(), sound is stamped in microseconds.
fs::path encode(const fs::path& source, const EditDecision& edit, Codec codec, const media::Destination& to,
    const std::function<void(double)>& progress, const std::stop_token& stop)
{
    const Built built = build(source, edit);
    // Pictures and sound each from a reader of their own, as the player reads them.
    media::CompositionReader reader(
        built.composition, built.videoComposition, built.audioMix, {true, false, true});
    media::CompositionReader sound(
        built.composition, built.videoComposition, built.audioMix, {false, true, true});
    const bool audio = built.audioTracks > 0;
    media::PendingFile pending(to);
    std::unique_ptr<media::MovieWriter> writer;
    try {
        writer = std::make_unique<media::MovieWriter>(pending, settingsFor(reader, codec, audio));
    } catch (const media::MediaError&) {
        // Without an HEVC encoder the movie is still worth having in H.264.
        if (codec != Codec::hevc)
            throw;
        writer = std::make_unique<media::MovieWriter>(pending, settingsFor(reader, Codec::h264, audio));
    }
    Throttle report(progress);
    const double duration = reader.duration();
    std::vector<float> block(static_cast<size_t>(kAudioBlock) * media::CompositionReader::kChannels);
    if (audio)
        sound.seekAudio(0);
    bool audioLeft = audio;
    // Sound up to each frame's time, so the muxer interleaves as it goes.
    auto writeSoundTo = [&](double time) {
        // Sound may run past `time` by part of a block, since a block is written whole once its
        // start is due.
        while (audioLeft && sound.audioTime() <= time) {
            // Taken before readAudio(), which moves the position on: the stamp has to be the
            // block's start.
            const double at = sound.audioTime();
            const std::int64_t frames = sound.readAudio(block);
            if (frames <= 0) {
                // The end of the sound is remembered, so later calls do not read again.
                audioLeft = false;
                break;
            }
            writer->writeAudio(0,
                std::span<const float>(
                    block.data(), static_cast<size_t>(frames) * media::CompositionReader::kChannels),
                std::chrono::microseconds(std::llround(at * 1e6)));
        }
    };
    if (reader.hasVideo()) {
        const std::vector<double> times = reader.frameTimes();
        // From here until the end of this block the picture reader belongs to the helper thread;
        // the loop must not touch it.
        Ahead<std::optional<media::VideoFrame>> frames(
            times, [&reader](double t) { return reader.frame(t); });
        for (size_t i = 0; i < times.size(); ++i) {
            checkStop(stop);
            // A missing picture is skipped but keeps its number: without picture 3, picture 4 is
            // still written as 4, so the rest does not move forward.
            if (const std::optional<media::VideoFrame> frame = frames.next())
                writer->writeVideo(*frame, static_cast<std::int64_t>(i));
            writeSoundTo(times[i]);
            report(duration > 0 ? times[i] / duration : 0);
        }
    }
    // Drains the sound left after the last picture. Without video this one call writes all the
    // sound.
    writeSoundTo(duration + 1);
    // The last chance to stop: from here on the export runs to its end.
    checkStop(stop);
    writer->finish();
    // The writer was made on the pending file, so it goes before the file is put in place.
    writer.reset();
    return pending.place();
}

// The GIF frame at `time`; none when it cannot be made.
std::optional<QImage> frameAt(media::CompositionReader& reader, double time)
{
    try {
        std::optional<QImage> image = reader.image(time, kGifBox);
        // A null image counts as none, so the caller has one case to handle.
        return image && !image->isNull() ? image : std::nullopt;
    } catch (const media::MediaError&) {
        return std::nullopt;
    }
}

std::vector<media::Span> spansOf(const EditDecision& edit)
{
    std::vector<media::Span> spans;
    for (const Clip& clip : edit.clips())
        spans.push_back({clip.start, clip.end});
    return spans;
}

} // namespace

bool copies(const fs::path& source, const EditDecision& edit)
{
    // The source is looked into only when the edit itself needs no encoding.
    return edit.isPassthrough() && media::canCut(source, spansOf(edit));
}

// `codec` matters only when encoding. The copy hands on progress unthrottled, and checkStop() ends
// it by throwing out of the callback.
fs::path exportMovie(const fs::path& source, const EditDecision& edit, Codec codec,
    const media::Destination& to, const std::function<void(double)>& progress, std::stop_token stop)
{
    if (copies(source, edit)) {
        checkStop(stop);
        // The copy reports as it goes: a stop ends it there.
        return media::cut(source, spansOf(edit), to, [&](double fraction) {
            checkStop(stop);
            if (progress)
                progress(fraction);
        });
    }
    return encode(source, edit, codec, to, progress, stop);
}

fs::path exportGIF(const fs::path& source, const EditDecision& edit, const media::Destination& to,
    const std::function<void(double)>& progress, std::stop_token stop)
{
    const Built built = build(source, edit);
    media::CompositionReader reader(
        built.composition, built.videoComposition, std::nullopt, {true, false, true});
    const std::vector<double> times = GIFPlan::times(edit.outputDuration(), kGifFps, kGifSeconds);
    const QSize size = media::fitted(reader.imageSize(), kGifBox);
    // Optional only so that it can be made inside the try block and used after it.
    std::optional<media::PendingFile> pending;
    try {
        pending.emplace(to);
    } catch (const media::MediaError& error) {
        // No folder to make the file in: the image writer's one answer.
        if (error.code() == -ENOENT)
            throw RecError(RecError::nothingRecorded);
        throw;
    }
    media::GifWriter writer(pending->descriptor(), pending->name());
    // The times ascend, so the reader decodes straight through, beside the quantising.
    Ahead<std::optional<QImage>> images(times, [&reader, size](double t) {
        std::optional<QImage> image = frameAt(reader, t);
        // Brings each picture to the one size worked out above, should the reader give another.
        return image && image->size() != size ? image->scaled(size) : image;
    });
    // A picture that could not be made still passes its 10 centiseconds to the writer, so later
    // ones keep their times.
    for (size_t i = 0; i < times.size(); ++i) {
        checkStop(stop);
        if (const std::optional<QImage> image = images.next())
            writer.add(*image, kGifDelay);
        else
            writer.extend(kGifDelay);
        if (progress)
            progress(static_cast<double>(i + 1) / static_cast<double>(times.size()));
    }
    // Also reached when there are no times at all. Throwing here skips finish() and place().
    if (writer.frames() == 0)
        throw RecError(RecError::nothingRecorded);
    writer.finish();
    return pending->place();
}

} // namespace EditRenderer
