/*
 * Builds a description of a movie in stages, where later stages may overwrite what earlier ones
 * found. The container's header fills one TrackInfo per stream, the sample index is then compared
 * with the real file size, and finally packets are read to measure lengths and to get a first
 * frame from each decoder. Streams, tracks and readings share one index throughout, so a stream of
 * another type still gets its entry. Errors while decoding or reading packets are absorbed and
 * show up as tracks that do not decode or as shorter measurements.
 */
#include "platform/media/MovieInfo.h"

#include "platform/media/Decoder.h"
#include "platform/media/InputFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/Orientation.h"
#include "platform/media/PacketReader.h"

#include <algorithm>
#include <optional>

namespace media {

namespace {

// Packets read for the first frames when the header already gave everything else.
constexpr int kDecodeBudget = 400;

// Takes the lowest byte first, so 0x31637661 gives 0x61, 0x76, 0x63, 0x31, which reads "avc1".
// Unprintable bytes become '?', and a tag of zero gives an empty string.
std::string fourCC(uint32_t tag)
{
    std::string text;
    for (int shift = 0; shift < 32 && tag; shift += 8) {
        const char c = static_cast<char>((tag >> shift) & 0xff);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return tag ? text : std::string();
}

// Empty for a format this FFmpeg does not know.
std::string pixelFormatName(int format)
{
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name ? name : std::string();
}

MediaType typeOf(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return MediaType::video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaType::audio;
    default:
        return MediaType::other;
    }
}

TrackInfo describe(const AVStream* stream, int index)
{
    const AVCodecParameters* parameters = stream->codecpar;
    TrackInfo track;
    track.type = typeOf(parameters->codec_type);
    track.index = index;
    track.codec = avcodec_get_name(parameters->codec_id);
    track.codecTag = fourCC(parameters->codec_tag);
    track.extradata.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
    if (stream->start_time != AV_NOPTS_VALUE)
        track.start = seconds(stream->start_time, stream->time_base);
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        track.duration = seconds(stream->duration, stream->time_base);
    // FFmpeg reports 0 when the count is unknown. Leaving -1 in that case is what later makes
    // probe measure the packets.
    if (stream->nb_frames > 0)
        track.frameCount = stream->nb_frames;
    if (track.type == MediaType::video) {
        track.size = QSize(parameters->width, parameters->height);
        const QTransform turn = orientation(stream);
        track.rotation = rotationDegrees(turn);
        // A pure rotation has a positive determinant; a flip makes it negative, whatever the
        // angle.
        track.mirrored = turn.determinant() < 0;
        track.pixelFormat = pixelFormatName(parameters->format);
        if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
            track.frameRate = av_q2d(stream->avg_frame_rate);
    }
    if (track.type == MediaType::audio) {
        track.sampleRate = parameters->sample_rate;
        track.channels = parameters->ch_layout.nb_channels;
    }
    return track;
}

// The samples of a stream's index whose bytes lie inside the file: how many, and the time (in the
// stream's time base) of the first one that does not. None when every sample is there, or when the
// index does not say (a fragmented file, whose packets are measured instead).
struct Readable {
    int64_t samples = 0;
    int64_t end = 0;
};

// Stops at the first entry that ends beyond the file, so its position in the index equals the
// number of samples before it. With a file of 1000 bytes and 400-byte samples at 0, 400 and 800,
// the third would end at 1200: two samples are readable, up to the third's timestamp. A sample
// ending exactly at the file size still counts as inside.
std::optional<Readable> readablePart(AVStream* stream, int64_t fileSize)
{
    const int count = avformat_index_get_entries_count(stream);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry->pos + entry->size > fileSize)
            return Readable {i, entry->timestamp};
    }
    return std::nullopt;
}

// What reading the packets of one stream showed.
struct StreamReading {
    // Empty when no frames were asked for, when the stream is neither video nor audio, or when its
    // decoder could not be opened.
    std::optional<Decoder> decoder;
    bool decoded = false;
    int64_t packets = 0;
    std::optional<int64_t> first;
    std::optional<int64_t> end;
};

} // namespace

QSize TrackInfo::displaySize() const
{
    // Only 90 and 270 leave a remainder, so 1920×1080 turned by 90 is shown as 1080×1920, while
    // 180 keeps the shape.
    return rotation % 180 ? size.transposed() : size;
}

bool MovieInfo::anyTrackDecodes() const
{
    return std::any_of(tracks.begin(), tracks.end(), [](const TrackInfo& t) { return t.decodes; });
}

int MovieInfo::count(MediaType type) const
{
    return static_cast<int>(std::count_if(
        tracks.begin(), tracks.end(), [type](const TrackInfo& track) { return track.type == type; }));
}

const TrackInfo* MovieInfo::track(MediaType type, int index) const
{
    const auto found = std::find_if(tracks.begin(), tracks.end(),
        [&](const TrackInfo& track) { return track.type == type && track.index == index; });
    // Points into `tracks`, so it is valid only as long as that vector is neither changed nor
    // destroyed.
    return found == tracks.end() ? nullptr : &*found;
}

QSize MovieInfo::videoSize() const
{
    const TrackInfo* video = track(MediaType::video);
    return video ? video->size : QSize();
}

// With `decodeFrames` false no decoder exists, so nothing is ever pending and packets are read
// only if something has to be measured.
MovieInfo probe(const std::filesystem::path& path, Container container, bool decodeFrames)
{
    InputFile input(path, container);
    AVFormatContext* format = input.get();
    MovieInfo info;
    std::vector<StreamReading> readings(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        TrackInfo track = describe(stream, input.typeIndex(i));
        if (decodeFrames && track.type != MediaType::other) {
            try {
                readings[i].decoder.emplace(stream, input.context("Can’t decode"));
            } catch (const MediaError&) {
                // Leaves the track undecodable: not playable, but still described.
            }
        }
        info.tracks.push_back(std::move(track));
    }

    std::optional<double> stated = input.statedDuration();
    const int64_t fileSize = avio_size(format->pb);
    std::optional<double> readableEnd;
    // A negative size means the input cannot tell its length; the comparison is then skipped and
    // the header's values stand.
    for (unsigned i = 0; i < format->nb_streams && fileSize >= 0; ++i) {
        AVStream* stream = format->streams[i];
        TrackInfo& track = info.tracks[i];
        if (track.type == MediaType::other)
            continue;
        if (const std::optional<Readable> readable = readablePart(stream, fileSize)) {
            info.cutShort = true;
            // Never before the track's start, so the length computed from it cannot be negative.
            const double end = std::max(track.start, seconds(readable->end, stream->time_base));
            track.frameCount = readable->samples;
            track.duration = std::min(track.duration, end - track.start);
            // Keeps the earliest cut of all tracks: with video readable to 7.5 s and audio to 7.2
            // s, a stated 10 s becomes 7.2 s.
            readableEnd = std::min(readableEnd.value_or(end), end);
        }
    }
    if (stated && readableEnd)
        stated = std::min(*stated, *readableEnd);
    // One track without a frame count is enough to read the whole file, since packets of all
    // streams come interleaved.
    const bool measure = !stated || container == Container::gif
        || std::any_of(
            info.tracks.begin(), info.tracks.end(), [](const TrackInfo& t) { return t.frameCount < 0; });
    const auto pending = [&] {
        return std::any_of(
            readings.begin(), readings.end(), [](const StreamReading& r) { return r.decoder && !r.decoded; });
    };
    const av::Frame frame = av::makeFrame();
    const av::Packet packet = av::makePacket();
    const auto decode = [&](StreamReading& reading, TrackInfo& track, const AVPacket* data) {
        try {
            reading.decoder->send(data);
            // Takes at most one frame per packet sent; none is normal while the decoder still
            // waits for more input.
            if (reading.decoder->receive(frame.get())) {
                reading.decoded = true;
                if (track.type == MediaType::video) {
                    track.pixelFormat = pixelFormatName(frame->format);
                    // The decoder's size holds, whatever the container's headers claim.
                    track.size = QSize(frame->width, frame->height);
                }
                av_frame_unref(frame.get());
            }
        } catch (const MediaError&) {
            // One broken packet need not be the end; the budget is.
        }
    };
    PacketReader reader(input);
    try {
        // When measuring, the loop runs to the end of the file and the budget plays no part.
        // Otherwise it ends once every open decoder has given a frame, or after 400 packets
        // counted over all streams together.
        for (int packets = 0; measure || (pending() && packets < kDecodeBudget); ++packets) {
            if (!reader.read(packet.get()))
                break;
            StreamReading& reading = readings[packet->stream_index];
            ++reading.packets;
            if (packet->pts != AV_NOPTS_VALUE) {
                // Packets come in decoding order, so neither the first nor the last one read need
                // bound the track. Times 0, 3, 1, 2 with a duration of 1 give a first of 0 and an
                // end of 4.
                reading.first = std::min(reading.first.value_or(packet->pts), packet->pts);
                reading.end = std::max(reading.end.value_or(packet->pts), packet->pts + packet->duration);
            }
            if (reading.decoder && !reading.decoded)
                decode(reading, info.tracks[packet->stream_index], packet.get());
            av_packet_unref(packet.get());
        }
    } catch (const MediaError&) {
        // A file cut short: what was read so far is what it holds.
    }
    for (unsigned i = 0; i < readings.size(); ++i) {
        StreamReading& reading = readings[i];
        TrackInfo& track = info.tracks[i];
        // A null packet drains the decoder: a very short track may have its only frames still held
        // back for reordering when the packets run out.
        if (reading.decoder && !reading.decoded)
            decode(reading, track, nullptr);
        const AVRational base = format->streams[i]->time_base;
        // Measured values replace those of the header and the index, but only for a track that had
        // a packet with a timestamp; the others keep what they had.
        if (measure && reading.first) {
            track.start = seconds(*reading.first, base);
            track.duration = seconds(*reading.end - *reading.first, base);
            track.frameCount = reading.packets;
        } else if (reading.first && format->streams[i]->start_time == AV_NOPTS_VALUE) {
            track.start = seconds(*reading.first, base);
        }
        track.decodes = reading.decoded;
    }

    info.duration = stated.value_or(0);
    // Without a stated length the latest track end counts, including its offset: a track starting
    // at 0.5 s and lasting 5 s gives 5.5 s.
    if (!stated) {
        for (const TrackInfo& track : info.tracks)
            info.duration = std::max(info.duration, track.start + track.duration);
    }
    // A track without samples has nothing that could fail to decode, but some track must.
    info.playable = info.anyTrackDecodes()
        && std::all_of(info.tracks.begin(), info.tracks.end(),
            [](const TrackInfo& t) { return t.type == MediaType::other || t.decodes || t.frameCount == 0; });
    return info;
}

} // namespace media
