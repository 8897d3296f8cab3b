#include "platform/media/MovieJoin.h"

#include "platform/media/InputFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/Orientation.h"
#include "platform/media/OutputFile.h"
#include "platform/media/PacketReader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace media {

namespace {

std::string sizeText(const AVCodecParameters* p)
{
    return std::to_string(p->width) + "×" + std::to_string(p->height);
}

// Why a track of a later part cannot continue the joined track, or none.
std::optional<std::string> difference(const AVStream* joined, const AVStream* part)
{
    const AVCodecParameters* a = joined->codecpar;
    const AVCodecParameters* b = part->codecpar;
    const bool video = a->codec_type == AVMEDIA_TYPE_VIDEO;
    const std::string kind = video ? "video" : "audio";
    if (a->codec_id != b->codec_id)
        return "its " + kind + " is " + avcodec_get_name(b->codec_id) + ", not "
            + avcodec_get_name(a->codec_id);
    if (video && (a->width != b->width || a->height != b->height))
        return "its video is " + sizeText(b) + ", not " + sizeText(a);
    if (!video && (a->sample_rate != b->sample_rate || a->ch_layout.nb_channels != b->ch_layout.nb_channels))
        return "its audio is " + std::to_string(b->ch_layout.nb_channels) + " channels at "
            + std::to_string(b->sample_rate) + " Hz, not " + std::to_string(a->ch_layout.nb_channels)
            + " channels at " + std::to_string(a->sample_rate) + " Hz";
    if (video && orientation(joined) != orientation(part))
        return std::string("its video is turned differently");
    if (a->codec_tag != b->codec_tag || a->format != b->format || a->extradata_size != b->extradata_size
        || (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata, a->extradata_size) != 0))
        return "its " + kind + " was encoded with other settings";
    return std::nullopt;
}

struct Part {
    std::unique_ptr<InputFile> input;
    std::vector<int> outputs; // per input stream: the joined stream, or -1
};

struct Joined {
    const AVStream* model; // the stream of the first part that has the track
    std::string part; // that part's name
    int64_t lastDts = AV_NOPTS_VALUE;
};

class Joiner {
public:
    Joiner(const std::vector<std::filesystem::path>& files, OutputFile& output)
        : m_output(output)
    {
        std::map<std::pair<AVMediaType, int>, int> keys;
        for (const std::filesystem::path& file : files) {
            Part part {std::make_unique<InputFile>(file), {}};
            // Video tracks first, then audio: the order in which joined tracks are made.
            part.outputs.assign(part.input->get()->nb_streams, -1);
            for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
                for (unsigned i = 0; i < part.input->get()->nb_streams; ++i) {
                    const AVStream* stream = part.input->get()->streams[i];
                    if (stream->codecpar->codec_type != type)
                        continue;
                    const auto key = std::make_pair(type, part.input->typeIndex(i));
                    const auto found = keys.find(key);
                    if (found == keys.end()) {
                        part.outputs[i] = addStream(stream, part.input->name());
                        keys.emplace(key, part.outputs[i]);
                        continue;
                    }
                    const Joined& joined = m_joined[found->second];
                    if (const auto why = difference(joined.model, stream))
                        throw MediaError(part.input->context("Can’t join") + " to “" + joined.part
                            + "” without re-encoding: " + *why);
                    part.outputs[i] = found->second;
                }
            }
            m_parts.push_back(std::move(part));
        }
    }

    void copy()
    {
        const av::Packet packet = av::makePacket();
        int64_t cursor = 0; // AV_TIME_BASE
        for (size_t index = 0; index < m_parts.size(); ++index) {
            Part& part = m_parts[index];
            int64_t end = 0;
            PacketReader reader(*part.input);
            while (reader.read(packet.get())) {
                const int target = part.outputs[packet->stream_index];
                // A packet cut short where the part's file ends (its writer died in the middle of
                // it) would not decode.
                if (target >= 0 && !(packet->flags & AV_PKT_FLAG_CORRUPT))
                    end = std::max(end,
                        place(*packet, part.input->get()->streams[packet->stream_index], target, cursor,
                            index > 0));
                av_packet_unref(packet.get());
            }
            // The part's stated length; never less than what was copied of it (the header
            // states milliseconds) and measured where the header does not know.
            const std::optional<double> stated = part.input->statedDuration();
            const int64_t length = stated ? std::llround(*stated * AV_TIME_BASE) : 0;
            cursor += std::max(length, end);
        }
    }

private:
    int addStream(const AVStream* model, const std::string& part)
    {
        const AVStream* stream = m_output.addCopyOf(model);
        m_joined.push_back({model, part});
        return stream->index;
    }

    // Moves the packet to its place on the joined time line, `cursor` on, and writes it.
    // Returns where it ends, in AV_TIME_BASE from the part's start.
    int64_t place(AVPacket& packet, const AVStream* from, int target, int64_t cursor, bool later)
    {
        if (packet.pts == AV_NOPTS_VALUE)
            packet.pts = packet.dts;
        if (packet.pts == AV_NOPTS_VALUE)
            return 0;
        if (packet.dts == AV_NOPTS_VALUE)
            packet.dts = packet.pts;
        // Audio priming before a part's start (its edit list hides it) would sound over the
        // end of the part before; only the first part keeps it, hidden again by the new edit list.
        if (later && packet.pts + packet.duration <= 0)
            return 0;
        const int64_t end = av_rescale_q(packet.pts + packet.duration, from->time_base, AV_TIME_BASE_Q);
        const int64_t offset = av_rescale_q(cursor, AV_TIME_BASE_Q, from->time_base);
        packet.pts += offset;
        packet.dts += offset;
        const AVStream* to = m_output->streams[target];
        av_packet_rescale_ts(&packet, from->time_base, to->time_base);
        Joined& joined = m_joined[target];
        if (joined.lastDts != AV_NOPTS_VALUE && packet.dts <= joined.lastDts) {
            packet.dts = joined.lastDts + 1;
            packet.pts = std::max(packet.pts, packet.dts);
        }
        joined.lastDts = packet.dts;
        packet.stream_index = target;
        packet.pos = -1;
        m_output.write(&packet);
        return end;
    }

    OutputFile& m_output;
    std::vector<Part> m_parts;
    std::vector<Joined> m_joined;
};

} // namespace

std::filesystem::path join(const std::vector<std::filesystem::path>& parts, const Destination& destination)
{
    if (parts.empty())
        throw MediaError("There is nothing to join");
    PendingFile pending(destination);
    {
        OutputFile output(pending.path(), pending.name());
        Joiner joiner(parts, output);
        av::Dictionary options;
        options.set("movflags", "+faststart");
        output.begin(options);
        joiner.copy();
        output.finish();
    }
    return pending.place();
}

} // namespace media
