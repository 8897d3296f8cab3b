#include "platform/media/FrameReader.h"

#include "platform/media/Decoder.h"
#include "platform/media/InputFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/Orientation.h"
#include "platform/media/Pictures.h"

#include <cmath>
#include <QTransform>

namespace media {

namespace {

// How far before a target a seek that overshot tries again, doubling each time.
constexpr double kReseekBack = 2.0;
// Decoding on is cheaper than seeking back when the wanted frame is this close ahead.
constexpr double kForwardDecode = 1.0;

} // namespace

struct FrameReader::State {
    explicit State(const std::filesystem::path& movie)
        : input(movie)
    {
        const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            throw MediaError(input.context("There is no video in"));
        stream = input->streams[index];
        decoder.emplace(stream, input.context("Can’t decode the video of"));
        turn = orientation(stream);
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            if (static_cast<int>(i) != index)
                input->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    // Decodes until the first frame at or after `target` (in the stream's time base) and keeps
    // it in `frame`; at the end of the stream the last frame stays. False if none decoded.
    bool decodeTo(int64_t target)
    {
        const bool ahead = haveFrame && position <= target
            && seconds(target - position, stream->time_base) < kForwardDecode;
        if (ahead && position == target)
            return true;
        // A movie cut by edit lists holds each span's lead-in frames under times just before the
        // span, among the times of the span before it, where a seek can land on the wrong key
        // frame: a first frame after the target means seeking again from further back.
        int64_t seekedTo = target;
        int64_t back = std::llround(kReseekBack / av_q2d(stream->time_base));
        const int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        bool fresh = !ahead;
        if (!ahead)
            seekTo(target);
        const av::Packet packet = av::makePacket();
        const av::Frame next = av::makeFrame();
        while (!ended) {
            while (decoder->receive(next.get())) {
                const int64_t pts = next->best_effort_timestamp;
                if (fresh && pts != AV_NOPTS_VALUE && pts > target && seekedTo >= first) {
                    seekedTo = target - back;
                    back *= 2;
                    seekTo(seekedTo);
                    continue;
                }
                fresh = false;
                av_frame_unref(frame.get());
                av_frame_move_ref(frame.get(), next.get());
                haveFrame = true;
                position = pts == AV_NOPTS_VALUE ? position : pts;
                if (position >= target)
                    return true;
            }
            if (!input.read(packet.get())) {
                decoder->send(nullptr);
                ended = true;
                while (decoder->receive(next.get())) {
                    av_frame_unref(frame.get());
                    av_frame_move_ref(frame.get(), next.get());
                    haveFrame = true;
                }
                break;
            }
            if (packet->stream_index == stream->index)
                decoder->send(packet.get());
            av_packet_unref(packet.get());
        }
        return haveFrame;
    }

    void seekTo(int64_t target)
    {
        haveFrame = false;
        ended = false;
        input.seek(stream->index, target);
        decoder->restart();
    }

    QImage picture(QSize box)
    {
        const QSize coded(frame->width, frame->height);
        const QSize shown = turn.mapRect(QRect(QPoint(), coded)).size();
        const QSize target = fitted(shown, box);
        // Scale first, in the stored orientation, so the turn moves the fewest pixels.
        const QSize scaled = turn.mapRect(QRect(QPoint(), target)).size();
        const QImage image
            = rgbImage(scaler, frame.get(), scaled, input.context("Can’t convert the video of"));
        return turn.isIdentity() ? image : image.transformed(turn);
    }

    InputFile input;
    AVStream* stream = nullptr;
    std::optional<Decoder> decoder;
    QTransform turn;
    av::ScaleContext scaler;
    av::Frame frame = av::makeFrame();
    bool haveFrame = false;
    bool ended = false;
    int64_t position = 0;
};

FrameReader::FrameReader(const std::filesystem::path& movie)
    : m(std::make_unique<State>(movie))
{
}

FrameReader::~FrameReader() = default;

QSize FrameReader::displaySize() const
{
    const AVCodecParameters* parameters = m->stream->codecpar;
    return m->turn.mapRect(QRect(0, 0, parameters->width, parameters->height)).size();
}

std::optional<QImage> FrameReader::frameAt(double seconds, QSize box)
{
    const double wanted = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    const int64_t target = std::llround(wanted / av_q2d(m->stream->time_base));
    bool decoded = false;
    try {
        decoded = m->decodeTo(target);
    } catch (const MediaError&) {
        // A broken stretch further on: the frame before it is the best there is.
        decoded = m->haveFrame;
    }
    if (!decoded)
        return std::nullopt;
    try {
        return m->picture(box);
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

std::optional<QImage> frameAt(const std::filesystem::path& movie, double seconds, QSize box)
{
    try {
        return FrameReader(movie).frameAt(seconds, box);
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

} // namespace media
