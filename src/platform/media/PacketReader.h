#pragma once

// Internal to the media layer.

#include "platform/media/LibAv.h"

#include <vector>

namespace media {

class InputFile;

// Reads all packets of an input in about file order and gives each one a duration. The MP4
// demuxer leaves it 0 where the index does not state it (the audio of a fragmented file);
// then it is the time to the stream's next packet, and for a stream's last packet the
// duration of the one before it. So each stream lags one packet behind.
class PacketReader {
public:
    explicit PacketReader(InputFile& input);

    // The next packet into `packet`; false at the end. Throws MediaError on a read error.
    bool read(AVPacket* packet);

private:
    InputFile& m_input;
    std::vector<av::Packet> m_held; // per stream, the packet waiting for its successor
    std::vector<bool> m_waiting;
    std::vector<int64_t> m_lastDuration;
    av::Packet m_next;
    bool m_ended = false;
};

} // namespace media
