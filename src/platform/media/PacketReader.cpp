/*
 * Delays each stream by one packet so that a missing duration can be computed from the packet that
 * follows. While the input lasts, a newly read packet pushes out the one held for its stream; once
 * it ends, the held packets are handed out one per call.
 */
#include "platform/media/PacketReader.h"

#include "platform/media/InputFile.h"

namespace media {

PacketReader::PacketReader(InputFile& input)
    : m_input(input)
    , m_waiting(input->nb_streams, false)
    , m_lastDuration(input->nb_streams, 0)
    , m_next(av::makePacket())
{
    for (unsigned i = 0; i < input->nb_streams; ++i)
        m_held.push_back(av::makePacket());
}

bool PacketReader::read(AVPacket* packet)
{
    while (!m_ended) {
        if (!m_input.read(m_next.get())) {
            m_ended = true;
            break;
        }
        const int stream = m_next->stream_index;
        AVPacket* held = m_held[stream].get();
        const bool release = m_waiting[stream];
        if (release) {
            // A held dts of 1000 followed by 2024 gives 1024. Without both time stamps the
            // duration stays 0.
            if (held->duration == 0 && held->dts != AV_NOPTS_VALUE && m_next->dts != AV_NOPTS_VALUE)
                held->duration = m_next->dts - held->dts;
            m_lastDuration[stream] = held->duration;
            av_packet_move_ref(packet, held);
        }
        // The slot is blank by now, either never filled or just moved out, so nothing is
        // overwritten. This must come before the return, or the new packet would be lost.
        av_packet_move_ref(held, m_next.get());
        m_waiting[stream] = true;
        if (release)
            return true;
    }
    // Remaining packets leave in stream order, not by time. A stream's only packet has no
    // predecessor, so an unstated duration stays 0.
    for (size_t stream = 0; stream < m_held.size(); ++stream) {
        if (!m_waiting[stream])
            continue;
        AVPacket* held = m_held[stream].get();
        if (held->duration == 0)
            held->duration = m_lastDuration[stream];
        av_packet_move_ref(packet, held);
        m_waiting[stream] = false;
        return true;
    }
    return false;
}

} // namespace media
