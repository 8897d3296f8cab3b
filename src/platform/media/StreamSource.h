#pragma once

// Internal to the media layer.

#include "platform/media/Decoder.h"
#include "platform/media/InputFile.h"
#include "platform/media/MediaError.h"

#include <filesystem>
#include <optional>
#include <string>

namespace media {

inline int streamOf(const InputFile& input, AVMediaType type, int index)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == type && input.typeIndex(i) == index)
            return static_cast<int>(i);
    }
    throw MediaError(input.context("A track is missing in"));
}

inline void discardOthers(InputFile& input, int keep)
{
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = static_cast<int>(i) == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// Key frames further apart than this on average make a seek decode so many frames that
// decoding several at once pays, even for a single picture.
constexpr int kLongGroupOfPictures = 60;

// Whether the stream's index holds key frames more than kLongGroupOfPictures frames apart on
// average.
inline bool longGroupsOfPictures(AVStream* stream)
{
    const int entries = avformat_index_get_entries_count(stream);
    int keys = 0;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        keys += entry && (entry->flags & AVINDEX_KEYFRAME) ? 1 : 0;
    }
    return keys > 0 && entries / keys > kLongGroupOfPictures;
}

// One stream of the source in a file opened for it alone, decoded in order. Damage is not
// thrown from here: a packet or frame that does not decode is left out, and a read error ends
// the stream.
class StreamSource {
public:
    // Slice threads become frame threads for a stream with long groups of pictures.
    StreamSource(const std::filesystem::path& movie, AVMediaType type, int track, DecodeThreads threads)
        : m_input(movie)
        , m_index(streamOf(m_input, type, track))
        , m_stream(m_input->streams[m_index])
        , m_decoder(m_stream,
              m_input.context(
                  type == AVMEDIA_TYPE_VIDEO ? "Can’t decode the video of" : "Can’t decode the audio of"),
              threads == DecodeThreads::slices && longGroupsOfPictures(m_stream) ? DecodeThreads::frames
                                                                                 : threads)
    {
        discardOthers(m_input, m_index);
    }

    AVStream* stream() const { return m_stream; }
    std::string context(const char* what) const { return m_input.context(what); }
    // Frames nothing refers to whose time is before `timestamp` are not decoded: on the way to a
    // frame far into a group of pictures only its references matter.
    void skipBefore(int64_t timestamp) { m_skipBefore = timestamp; }
    // The decoding time of the last packet handed to the decoder; none since the last restart.
    std::optional<int64_t> lastSent() const { return m_lastSent; }

    // Goes to the key frame at or before `timestamp` (stream time base), forgetting what was
    // decoded.
    void restartAt(int64_t timestamp)
    {
        m_ended = false;
        m_lastSent.reset();
        try {
            m_input.seek(m_index, timestamp);
        } catch (const MediaError&) {
            // Unseekable (a damaged index): read on from where the file is.
        }
        m_decoder.restart();
    }

    // The next decoded frame; false at the end.
    bool next(AVFrame* frame)
    {
        while (true) {
            try {
                if (m_decoder.receive(frame))
                    return true;
            } catch (const MediaError&) {
                continue;
            }
            if (m_ended)
                return false;
            bool more = false;
            try {
                more = m_input.read(m_packet.get());
            } catch (const MediaError&) {
                // A file cut short ends here.
            }
            try {
                if (!more) {
                    m_ended = true;
                    m_decoder.send(nullptr);
                } else if (m_packet->stream_index == m_index) {
                    if (m_packet->dts != AV_NOPTS_VALUE)
                        m_lastSent = m_packet->dts;
                    const bool early = m_packet->pts != AV_NOPTS_VALUE && m_packet->pts < m_skipBefore;
                    m_decoder.get()->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                    m_decoder.send(m_packet.get());
                }
            } catch (const MediaError&) {
                // The decoder recovers at the next key frame.
            }
            av_packet_unref(m_packet.get());
        }
    }

private:
    InputFile m_input;
    int m_index;
    AVStream* m_stream;
    Decoder m_decoder;
    av::Packet m_packet = av::makePacket();
    std::optional<int64_t> m_lastSent;
    int64_t m_skipBefore = INT64_MIN;
    bool m_ended = false;
};

} // namespace media
