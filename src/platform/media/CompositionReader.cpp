#include "platform/media/CompositionReader.h"

#include "platform/media/AudioSource.h"
#include "platform/media/FrameData.h"
#include "platform/media/MediaError.h"
#include "platform/media/Pictures.h"
#include "platform/media/Stretcher.h"
#include "platform/media/VideoSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <QTransform>

namespace media {

namespace {

// 48000 / 600 = 80 exactly, so converting ticks to sample positions loses nothing.
constexpr int64_t kSamplesPerTick = CompositionReader::kSampleRate / kTicksPerSecond;
// Sound is mixed and stretched in blocks of this many stereo frames.
constexpr int kMixBlock = 1024;

av::Frame blackFrame(QSize size)
{
    av::Frame frame = av::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = AVCOL_SPC_BT709;
    // Format and size must be set by now, because the buffer is allocated from them.
    av::check(av_frame_get_buffer(frame.get(), 0), "Can’t make a picture");
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes have half the rows, rounded up: a height of 1081 gives 541. Luma 16 with
        // chroma 128 is black in limited range.
        const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        std::memset(
            frame->data[plane], plane == 0 ? 16 : 128, static_cast<size_t>(frame->linesize[plane]) * rows);
    }
    return frame;
}

// Output times on the 1/600 s grid, scaled by the speed, come back a hair off the grid; so they
// land on the segment that starts there, not on the one that ends there.
double onTick(double seconds)
{
    const double ticks = seconds * kTicksPerSecond;
    const double whole = std::round(ticks);
    return std::abs(ticks - whole) < 1e-6 ? whole / kTicksPerSecond : seconds;
}

// A time a hair below a frame edge (from floating point) belongs to the frame that starts there.
constexpr double kSlotTolerance = 1e-6;

// Finds the segment showing composition time `at` (seconds): the later one on a shared edge,
// the last one at or past the end. Null in a gap.
const Segment* segmentAt(const std::vector<Segment>& segments, double at)
{
    for (const Segment& segment : segments) {
        // The end is exclusive, so on an edge shared by two segments the earlier one fails this
        // test and the later one is found.
        if (secondsOfTicks(segment.start) <= at && at < secondsOfTicks(segment.start + segment.duration))
            return &segment;
    }
    // The very end of the output shows the last frame.
    if (!segments.empty() && at >= secondsOfTicks(segments.back().start + segments.back().duration))
        return &segments.back();
    return nullptr;
}

} // namespace

QSize VideoFrame::size() const
{
    return m_data ? QSize(m_data->frame->width, m_data->frame->height) : QSize();
}

QImage VideoFrame::toImage() const
{
    if (!m_data)
        return {};
    av::ScaleContext scaler;
    return rgbImage(scaler, m_data->frame.get(), size(), "Can’t convert a picture");
}

struct CompositionReader::State {
    State(const Composition& composition, const std::optional<VideoComposition>& crop,
        const std::optional<AudioMix>& mix, Options options)
        : composition(composition)
        , crop(crop)
        , mix(mix.value_or(AudioMix {}))
    {
        for (const CompositionTrack& track : this->composition.tracks) {
            if (track.type == MediaType::video && !videoTrack) {
                videoTrack = &track;
                if (options.video)
                    video.emplace(composition, track,
                        options.alone            ? DecodeThreads::none
                            : options.throughput ? DecodeThreads::frames
                                                 : DecodeThreads::slices,
                        !options.alone);
            }
        }
        if (options.audio) {
            for (size_t i = 0; i < this->composition.tracks.size(); ++i) {
                const CompositionTrack& track = this->composition.tracks[i];
                if (track.type == MediaType::audio)
                    audio.emplace_back(&track, composition, this->mix.volume(static_cast<int>(i)));
            }
        }
        speed = composition.scaledDuration > 0 && composition.unscaledDuration > 0
            ? static_cast<double>(composition.unscaledDuration)
                / static_cast<double>(composition.scaledDuration)
            : 1.0;
        seekAudio(0);
        if (video) {
            const AVCodecParameters* parameters = video->stream()->codecpar;
            coded = QSize(parameters->width, parameters->height);
            // The decoder's picture size holds, whatever the container's headers claim.
            try {
                if (const AVFrame* first = decodedAt(0, true))
                    coded = QSize(first->width, first->height);
            } catch (const MediaError&) {
                // A picture that does not decode shows as none; the headers' size stands.
            }
            if (crop) {
                // The crop is of the picture turned upright; the frames are cut before turning.
                const QTransform upright = QImage::trueMatrix(video->turn(), coded.width(), coded.height());
                area = upright.inverted()
                           .mapRect(QRectF(-QPointF(crop->translation), QSizeF(crop->renderSize)))
                           .toAlignedRect();
            }
            const double average = av_q2d(video->stream()->avg_frame_rate);
            rate = crop ? crop->frameRate
                        : (std::isfinite(average) && std::round(average) >= 1 && average < 1000
                                ? static_cast<int>(std::round(average))
                                : 30);
        }
    }

    // The decoded frame shown at output time t, or null (with `gap` set) where the track has no
    // segment.
    const AVFrame* decodedAt(double t, bool key)
    {
        const double clamped = std::isfinite(t) ? std::clamp(t, 0.0, composition.duration()) : 0.0;
        const double at = onTick(composition.compositionSeconds(clamped));
        const Segment* segment = segmentAt(videoTrack->segments, at);
        if (!segment)
            return nullptr;
        const AVRational base = video->stream()->time_base;
        const int64_t from = av_rescale_q(segment->sourceStart, {1, kTicksPerSecond}, base);
        const int64_t end
            = av_rescale_q(segment->sourceStart + segment->duration, {1, kTicksPerSecond}, base);
        const double offset = shownOffset(std::max(0.0, at - secondsOfTicks(segment->start)));
        // A segment shows its frames before its end, never the one that starts there.
        const int64_t target = std::clamp<int64_t>(from + std::llround(offset / av_q2d(base)), from, end - 1);
        return key ? video->keyFrameAt(target) : video->shownAt(target);
    }

    // Sped up or slowed down, a span is shown in whole output frames counted from its own start
    // (composition seconds in, composition seconds out): its first frame is always shown, and a
    // cut whose output start falls between two frames of the rate does not move the frames after
    // it to another phase (at 2× a span starting on an odd frame count shows its first frame and
    // every other one after it, not the second and every other one). At speed 1 the source's own
    // frame times rule, variable rates included.
    double shownOffset(double offset) const
    {
        if (speed == 1)
            return offset;
        const double slot = speed / rate;
        return std::floor(offset / slot + kSlotTolerance) * slot;
    }

    // The crop of a planar frame: the crop's area moved into the picture, black where the
    // picture is smaller than it. Never reads outside the frame.
    av::Frame cropped(av::Frame frame)
    {
        const int width = frame->width;
        const int height = frame->height;
        const QSize render = area.size();
        const int w = std::min(render.width(), width);
        const int h = std::min(render.height(), height);
        const int x = std::clamp(area.x(), 0, (width - w) & ~1);
        const int y = std::clamp(area.y(), 0, (height - h) & ~1);
        if (w == render.width() && h == render.height()) {
            frame->crop_left = static_cast<size_t>(x);
            frame->crop_top = static_cast<size_t>(y);
            frame->crop_right = static_cast<size_t>(width - x - w);
            frame->crop_bottom = static_cast<size_t>(height - y - h);
            av::check(av_frame_apply_cropping(frame.get(), AV_FRAME_CROP_UNALIGNED), "Can’t crop a picture");
            return frame;
        }
        av::Frame out = blackFrame(render);
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            const int rows = (h + shift) >> shift;
            const int bytes = (w + shift) >> shift;
            for (int row = 0; row < rows; ++row) {
                std::memcpy(out->data[plane] + static_cast<ptrdiff_t>(row) * out->linesize[plane],
                    frame->data[plane] + static_cast<ptrdiff_t>((y >> shift) + row) * frame->linesize[plane]
                        + (x >> shift),
                    static_cast<size_t>(bytes));
            }
        }
        return out;
    }

    // The frame shown at t: for the encoder (and for a crop, which cuts 4:2:0 planes) in the
    // encoder's YUV, otherwise as decoded, so that a picture is converted to RGB only once.
    av::Frame shown(double t, bool key, bool forEncoder)
    {
        const AVFrame* decoded = decodedAt(t, key);
        // A gap gives black at the coded size, which then takes the same crop as a real picture,
        // so the frame size does not change between segments and gaps.
        if (!decoded)
            return crop ? cropped(blackFrame(coded)) : blackFrame(coded);
        const std::string context = video->context("Can’t convert the video of");
        if (!forEncoder && !crop) {
            av::Frame frame = av::makeFrame();
            // Shares the decoded buffers instead of copying them, and keeps them alive when the
            // decoder moves on.
            av::check(av_frame_ref(frame.get(), decoded), context);
            return frame;
        }
        av::Frame frame = encoderFrame(converter, decoded, context);
        return crop ? cropped(std::move(frame)) : std::move(frame);
    }

    QImage picture(const AVFrame* frame, QSize box)
    {
        const QTransform& turn = video->turn();
        const QSize size(frame->width, frame->height);
        const QSize shown = turn.mapRect(QRect(QPoint(), size)).size();
        const QSize scaled = turn.mapRect(QRect(QPoint(), fitted(shown, box))).size();
        const QImage image
            = rgbImage(imageScaler, frame, scaled, video->context("Can’t convert the video of"));
        return turn.isIdentity() ? image : image.transformed(turn);
    }

    // The composition's sound over [from, from + count) (48 kHz frames of composition time), before
    // the speed, into `out`.
    void mixInto(int64_t from, int64_t count, float* out)
    {
        // The sources add to the buffer, so it must start at zero; gaps between segments then stay
        // silent and several tracks sum up.
        std::fill(out, out + count * kChannels, 0.0f);
        for (Track& track : audio) {
            for (const Segment& segment : track.track->segments) {
                const int64_t start = segment.start * kSamplesPerTick;
                const int64_t end = start + segment.duration * kSamplesPerTick;
                // Cuts the segment to the requested range. For a block from 47104 to 48128 and a
                // segment starting at 48000, 128 frames are read from the segment's beginning and
                // land 896 frames into the block.
                const int64_t first = std::max(from, start);
                const int64_t last = std::min(from + count, end);
                if (last <= first)
                    continue;
                track.source.addTo(segment.sourceStart * kSamplesPerTick + (first - start), last - first,
                    out + (first - from) * kChannels, track.gain);
            }
        }
    }

    void seekAudio(double t)
    {
        // Limits the time the same way decodedAt() does for pictures.
        const double clamped = std::isfinite(t) ? std::clamp(t, 0.0, composition.duration()) : 0.0;
        outputPosition = std::llround(clamped * kSampleRate);
        // At speed 2 a seek to 10 s gives output position 480000 and mix position 960000.
        mixPosition = std::llround(static_cast<double>(outputPosition) * speed);
        // Sound queued for the old position must go, and so must the stretcher's inner state. The
        // sources need no reset here: addTo() restarts one when the next read is behind its buffer
        // or far ahead of it.
        pending.clear();
        mixedAll = false;
        stretcher.reset();
        if (speed != 1 && !audio.empty()) // a reader of pictures alone stretches no sound
            stretcher.emplace(speed);
    }

    int64_t readAudio(float* out, int64_t frames)
    {
        const int64_t total = composition.scaledDuration * kSamplesPerTick;
        const int64_t mixEnd = composition.unscaledDuration * kSamplesPerTick;
        // Zero once the output has reached its end, so the caller gets 0 frames from then on.
        const int64_t wanted = std::clamp<int64_t>(total - outputPosition, 0, frames);
        std::vector<float> block(static_cast<size_t>(kMixBlock) * kChannels);
        // Mixes ahead in whole blocks; what exceeds this request stays in `pending` for the next
        // one.
        while (static_cast<int64_t>(pending.size()) < wanted * kChannels && !mixedAll) {
            const int64_t count = std::min<int64_t>(kMixBlock, mixEnd - mixPosition);
            // All composition time is mixed. The stretcher gets one empty push to release its
            // tail, and mixedAll keeps later calls from repeating that.
            if (count <= 0) {
                mixedAll = true;
                if (stretcher) {
                    stretcher->push(nullptr, 0);
                    stretcher->pull(pending);
                }
                break;
            }
            // The mixing position counts composition time, while outputPosition counts output
            // time; they advance at different rates when the speed is not 1.
            mixInto(mixPosition, count, block.data());
            mixPosition += count;
            if (stretcher) {
                stretcher->push(block.data(), static_cast<int>(count));
                stretcher->pull(pending);
            } else {
                pending.insert(pending.end(), block.begin(), block.begin() + count * kChannels);
            }
        }
        // The tail is cut or padded to the composition's exact length.
        const int64_t ready = std::min<int64_t>(wanted, static_cast<int64_t>(pending.size()) / kChannels);
        std::copy(pending.begin(), pending.begin() + ready * kChannels, out);
        std::fill(out + ready * kChannels, out + wanted * kChannels, 0.0f);
        pending.erase(pending.begin(), pending.begin() + ready * kChannels);
        // Advances by the frames delivered, padding included, so audioTime() ends exactly at the
        // composition's duration.
        outputPosition += wanted;
        return wanted;
    }

    struct Track {
        Track(const CompositionTrack* track, const Composition& composition, float gain)
            : track(track)
            , source(composition, *track)
            , gain(gain)
        {
        }
        // Points into State::composition, not into the caller's object.
        const CompositionTrack* track;
        AudioSource source;
        float gain;
    };

    Composition composition;
    std::optional<VideoComposition> crop;
    AudioMix mix;
    const CompositionTrack* videoTrack = nullptr;
    std::optional<VideoSource> video;
    QSize coded;
    QRect area; // the crop in coded pixels, before turning
    int rate = 30;
    // Separate contexts for the encoder's YUV and for RGB images, so that alternating between the
    // two kinds of request does not disturb either one's setup.
    av::ScaleContext converter;
    av::ScaleContext imageScaler;
    // A list builds each Track in place and does not move it when more are added.
    std::list<Track> audio;
    double speed = 1; // composition time per output time
    int64_t outputPosition = 0; // 48 kHz frames of output time
    int64_t mixPosition = 0; // 48 kHz frames of composition time mixed so far
    std::vector<float> pending; // mixed (and stretched) sound not read yet
    bool mixedAll = false;
    std::optional<Stretcher> stretcher;
};

CompositionReader::CompositionReader(const Composition& composition,
    const std::optional<VideoComposition>& video, const std::optional<AudioMix>& mix, Options options)
    : m(std::make_unique<State>(composition, video, mix, options))
{
}

CompositionReader::CompositionReader(const Composition& composition,
    const std::optional<VideoComposition>& video, const std::optional<AudioMix>& mix)
    : CompositionReader(composition, video, mix, Options {})
{
}

// Defined where State is complete, which unique_ptr needs in order to delete it.
CompositionReader::~CompositionReader() = default;

double CompositionReader::duration() const
{
    return m->composition.duration();
}

bool CompositionReader::hasVideo() const
{
    return m->video.has_value();
}

QSize CompositionReader::frameSize() const
{
    if (!m->video)
        return {};
    return m->crop ? m->area.size() : m->coded;
}

QSize CompositionReader::imageSize() const
{
    if (!m->video)
        return {};
    return m->crop ? m->crop->renderSize : m->video->turn().mapRect(QRect(QPoint(), m->coded)).size();
}

int CompositionReader::rotation() const
{
    return m->video ? rotationDegrees(m->video->turn()) : 0;
}

int CompositionReader::frameRate() const
{
    return m->rate;
}

std::vector<double> CompositionReader::frameTimes() const
{
    std::vector<double> times;
    const double end = duration();
    // Dividing the index avoids the error that adding up 1/rate would collect. At 30 frames a
    // second 1 s gives k = 0 to 29; the small margin keeps rounding from adding a frame right at
    // the end.
    for (int64_t k = 0; static_cast<double>(k) / m->rate < end - 1e-9; ++k)
        times.push_back(static_cast<double>(k) / m->rate);
    return times;
}

std::optional<QImage> CompositionReader::image(double t, QSize box)
{
    if (!m->video)
        return std::nullopt;
    try {
        // Asks for the frame as decoded, so that without a crop the conversion to RGB is the
        // single one.
        const av::Frame frame = m->shown(t, false, false);
        return m->picture(frame.get(), box);
    } catch (const MediaError&) {
        // A media failure costs this picture alone: the caller gets nothing for time t and can go
        // on asking for others.
        return std::nullopt;
    }
}

std::optional<VideoFrame> CompositionReader::frame(double t)
{
    if (!m->video)
        return std::nullopt;
    try {
        VideoFrame frame;
        auto data = std::make_shared<FrameData>();
        data->frame = m->shown(t, false, true);
        frame.m_data = std::move(data);
        // Records the limited time the picture really shows, not the raw request.
        frame.m_time = std::isfinite(t) ? std::clamp(t, 0.0, duration()) : 0.0;
        return frame;
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

std::optional<QImage> CompositionReader::keyImage(double t, QSize box)
{
    if (!m->video)
        return std::nullopt;
    try {
        // Takes a key frame through keyFrameAt() instead of the exact frame that image() looks
        // for.
        const av::Frame frame = m->shown(t, true, false);
        return m->picture(frame.get(), box);
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

void CompositionReader::seekAudio(double t)
{
    m->seekAudio(t);
}

double CompositionReader::audioTime() const
{
    return static_cast<double>(m->outputPosition) / kSampleRate;
}

std::int64_t CompositionReader::readAudio(std::span<float> samples)
{
    // The span counts floats and the result counts stereo frames: 2048 floats ask for up to 1024
    // frames.
    return m->readAudio(samples.data(), static_cast<int64_t>(samples.size() / kChannels));
}

void LatestTarget::set(double t)
{
    {
        const std::lock_guard lock(m_mutex);
        // Overwrites a target not yet taken, so a slow consumer skips straight to the newest one.
        m_target = t;
    }
    // Notifies after unlocking, so that the woken thread does not run into a mutex still held.
    m_changed.notify_all();
}

std::optional<double> LatestTarget::take()
{
    const std::lock_guard lock(m_mutex);
    // Never blocks for a target: it returns the waiting one and leaves the slot empty, or returns
    // nothing.
    return std::exchange(m_target, std::nullopt);
}

std::optional<double> LatestTarget::wait()
{
    std::unique_lock lock(m_mutex);
    // The condition also covers a target set before the wait began, and wake-ups without a cause.
    m_changed.wait(lock, [this] { return m_stopped || m_target; });
    // Stopping wins over a target still waiting, so a worker loop can end on the empty result.
    if (m_stopped)
        return std::nullopt;
    return std::exchange(m_target, std::nullopt);
}

void LatestTarget::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, so a thread between testing the condition and going to sleep cannot
        // miss it.
        m_stopped = true;
    }
    m_changed.notify_all();
}

} // namespace media
