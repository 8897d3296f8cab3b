#pragma once

// Internal to the media layer: the few frames encoded anew where a copied H.264 stretch would
// start between key frames, so that it starts on a key frame of its own.

#include "platform/media/LibAv.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace media {

using Bytes = std::vector<uint8_t>;

// A sample as written: its NAL units, each after its length.
struct EncodedSample {
    Bytes data;
    bool key = false;
};

// An H.264 decoder configuration record (avcC): the parameter sets a stream's samples use.
struct AvcConfig {
    uint8_t profile = 0;
    uint8_t compatibility = 0;
    uint8_t level = 0;
    int lengthSize = 4; // of each NAL unit's length in a sample
    std::vector<Bytes> sequenceSets;
    std::vector<Bytes> pictureSets;
    Bytes rest; // what follows the picture parameter sets (High profiles' chroma fields)

    // None when `record` is not one.
    static std::optional<AvcConfig> parse(std::span<const uint8_t> record);
    Bytes write() const;
    // The largest parameter-set id the record uses.
    int highestId() const;
};

// Whether a sample of the stream starts with an IDR picture: no later picture refers to one
// before it.
bool startsWithIdr(std::span<const uint8_t> sample, int lengthSize);

// The picture parameter set the first slice of a sample uses; none when it holds no slice.
std::optional<int> pictureSetOf(std::span<const uint8_t> sample, int lengthSize);

// libx264 writing frames of the source's size, profile, level and colour, its parameter sets
// numbered `id` so that they can join the source's in one avcC. Every run of frames starts
// with an IDR picture and holds no B-frames.
class BridgeEncoder {
public:
    // Throws MediaError when it cannot be opened or its parameters differ from the source's,
    // which then cannot carry its frames.
    BridgeEncoder(const AVStream* source, const AvcConfig& config, int id);

    // Encodes a decoded frame of the source (null at the end of the run); the samples ready go
    // to `packets`, in presentation order.
    void encode(const AVFrame* frame, std::vector<EncodedSample>& packets);

    // The parameter sets its samples use.
    const AvcConfig& config() const { return m_config; }

private:
    av::CodecContext m_context;
    av::Packet m_packet;
    AvcConfig m_config;
    int m_lengthSize = 4;
};

} // namespace media
