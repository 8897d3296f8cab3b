/*
 * Turns an edit into a description of which pieces of the source's tracks play when, and samples
 * pictures from a source. layOut does the mapping in whole ticks, and adds a crop or an audio mix
 * only where the edit needs one. build feeds it the facts probed from the movie. thumbnails lays
 * out an edit made from the duration alone in the same way and decodes its pictures on several
 * threads, each with its own reader.
 */
#include "app/editor/EditRenderer.h"

#include "kit/PixelSize.h"
#include "platform/media/CompositionReader.h"
#include "platform/media/MediaError.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace EditRenderer {

namespace {

// The span a track covers on the source's time line, in ticks.
std::pair<std::int64_t, std::int64_t> timeRange(const media::TrackInfo& track, double movieDuration)
{
    // A track without a known duration is taken to last until the movie's end: one that starts at
    // 2 s in a movie of 10 s covers 8 s. One that starts after the end gets length 0.
    const double length = track.duration > 0 ? track.duration : std::max(0.0, movieDuration - track.start);
    return {media::ticks(track.start), media::ticks(track.start + length)};
}

// Thumbnails fit in this box.
constexpr QSize kThumbnailBox(240, 240);

} // namespace

int wholeFrameRate(double average)
{
    // Unknown, infinite and negative rates become 0 here and so end as 30, as does a rate that
    // rounds to 0 or to more than 1000. 29.97 gives 30 and 0.4 also gives 30.
    const double rounded = std::isfinite(average) && average > 0 ? std::round(average) : 0;
    return rounded >= 1 && rounded <= 1000 ? static_cast<int>(rounded) : 30;
}

Built layOut(const std::filesystem::path& source, const media::MovieInfo& info, const EditDecision& edit)
{
    Built built;
    media::Composition& composition = built.composition;
    composition.source = source;
    std::vector<const media::TrackInfo*> sources;
    // Video tracks come first, then audio. The audio mix below relies on this order, and
    // sources[i] has to stay the partner of composition.tracks[i] for the segments.
    for (const media::MediaType type : {media::MediaType::video, media::MediaType::audio}) {
        for (const media::TrackInfo& track : info.tracks) {
            if (track.type != type)
                continue;
            sources.push_back(&track);
            composition.tracks.push_back({type, track.index, track.rotation, track.mirrored, {}});
        }
    }

    // Where the next clip begins in the output, in ticks before the speed is applied.
    std::int64_t cursor = 0;
    for (const Clip& clip : edit.clips()) {
        const std::int64_t start = media::ticks(clip.start);
        const std::int64_t end = media::ticks(clip.end);
        for (size_t i = 0; i < sources.size(); ++i) {
            const auto [trackStart, trackEnd] = timeRange(*sources[i], info.duration);
            const std::int64_t from = std::max(start, trackStart);
            const std::int64_t to = std::min(end, trackEnd);
            // Only the part of the clip that the track covers becomes a segment, set at its own
            // offset within the clip. For a clip of 10 to 20 s placed at 5 s, a track that starts
            // at 12 s gives 8 s of source from 12 s, placed at 7 s. A track that misses the clip
            // gets no segment.
            if (to > from)
                composition.tracks[i].segments.push_back({from, to - from, cursor + (from - start)});
        }
        // Advances by the whole clip even where a track covers less of it, so that the tracks stay
        // in step in the clips that follow.
        cursor += end - start;
    }
    composition.unscaledDuration = cursor;
    // The segments stay unscaled; the speed shows only in this duration. 1200 ticks at speed 2
    // become 600.
    composition.scaledDuration
        = edit.speed() == 1 ? cursor : std::llround(static_cast<double>(cursor) * (1.0 / edit.speed()));

    const media::TrackInfo* video = info.track(media::MediaType::video);
    if (edit.crop() && video) {
        // The crop is of the picture as shown, turned upright.
        const QSize shown = video->displaySize();
        const PixelRect pixels = EditDecision::cropPixels(*edit.crop(), {shown.width(), shown.height()});
        media::VideoComposition crop;
        crop.renderSize = QSize(static_cast<int>(pixels.width), static_cast<int>(pixels.height));
        // Negative, so that the crop's top left corner lands on the origin of the render: a crop
        // at 200, 100 moves the picture by -200, -100.
        crop.translation = QPoint(static_cast<int>(-pixels.x), static_cast<int>(-pixels.y));
        crop.frameRate = wholeFrameRate(video->frameRate);
        crop.instructionDuration = composition.scaledDuration;
        built.videoComposition = crop;
    }

    const int videoTracks = composition.count(media::MediaType::video);
    built.audioTracks = composition.count(media::MediaType::audio);
    media::AudioMix mix;
    for (int i = 0; i < built.audioTracks; ++i) {
        const double gain = edit.volume(i);
        // The mix counts tracks over the whole composition, so with one video track the first
        // audio track is number 1. A gain of 1 needs no entry.
        if (gain != 1)
            mix.inputs.push_back({videoTracks + i, static_cast<float>(gain)});
    }
    if (!mix.inputs.empty())
        built.audioMix = mix;
    return built;
}

Built build(const std::filesystem::path& source, const EditDecision& edit)
{
    return layOut(source, media::probe(source, media::Container::movie, false), edit);
}

std::vector<Thumbnail> thumbnails(const std::filesystem::path& source, int count, Pictures pictures)
{
    std::vector<Thumbnail> result;
    if (count <= 0)
        return result;
    media::MovieInfo info;
    try {
        info = media::probe(source, media::Container::movie, false);
    } catch (const media::MediaError&) {
        return result;
    }
    const double duration = info.duration;
    // Written as a negation so that NaN is turned away as well.
    if (!(duration > 0))
        return result;
    const Built built = layOut(source, info, EditDecision(duration));
    std::vector<double> times;
    // The middle of each slice: 10 s in 4 pictures gives 1.25, 3.75, 6.25 and 8.75 s. Going
    // through ticks makes the stored time the very one asked of the reader.
    for (int i = 0; i < count; ++i)
        times.push_back(media::secondsOfTicks(media::ticks(duration * (i + 0.5) / count)));
    // Spread over every core: each thread takes a run of neighbouring times with a reader of its
    // own, so that times in one group of pictures decode on without seeking (an exact picture
    // decodes on from the key frame before it).
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, count);
    // Each thread writes only the slots of its own run, so no lock is needed. A slot left empty
    // marks a picture that could not be taken.
    std::vector<std::optional<QImage>> images(times.size());
    auto take = [&](size_t from, size_t to) {
        try {
            media::CompositionReader reader(
                built.composition, std::nullopt, std::nullopt, {.audio = false, .alone = true});
            for (size_t i = from; i < to; ++i) {
                images[i] = pictures == Pictures::exact ? reader.image(times[i], kThumbnailBox)
                                                        : reader.keyImage(times[i], kThumbnailBox);
            }
        } catch (const std::exception&) {
            // What was taken before the failure is kept; on a thread of its own, an error that
            // went further would end the program.
        }
    };
    {
        std::vector<std::jthread> threads;
        // Each run ends where the next begins, so nothing is skipped or taken twice: 10 times over
        // 4 workers split at 2, 5 and 7. The calling thread takes the first run itself.
        for (int w = 1; w < workers; ++w)
            threads.emplace_back(take, times.size() * w / workers, times.size() * (w + 1) / workers);
        take(0, times.size() / workers);
    }
    // The threads have been joined at the end of the block above, so the slots can be read now.
    // Going through them in order keeps the times ascending, whichever thread finished first.
    for (size_t i = 0; i < times.size(); ++i) {
        if (images[i])
            result.push_back({times[i], std::move(*images[i])});
    }
    return result;
}

} // namespace EditRenderer
