/*
 * Parses and writes the avcC record of an H.264 stream, looks inside its samples for their first
 * slice, and runs libx264 to produce samples that can sit beside the source's own.
 * AvcConfig::parse supplies the profile, level and length size that BridgeEncoder copies, and
 * highestId gives the bound above which a parameter-set id is free. The encoder is usable only
 * once its constructor has found matching parameter sets in what libx264 wrote. After that, encode
 * turns each Annex B packet into a length-prefixed sample.
 */
#include "platform/media/CutBridge.h"

#include "platform/media/MediaError.h"

#include <algorithm>
#include <bit>

namespace media {

namespace {

constexpr const char* kEncoder = "libx264";
// Finer than the recorder's own quality, so the few frames encoded twice do not stand out.
constexpr const char* kQuality = "18";

constexpr uint8_t kSequenceSet = 7;
constexpr uint8_t kPictureSet = 8;
constexpr uint8_t kIdrSlice = 5;

uint8_t nalType(const Bytes& unit)
{
    // The type is the low five bits of the first byte: 0x67 gives 7, a sequence set. An empty unit
    // gives 0, which matches none of the types above.
    return unit.empty() ? 0 : unit.front() & 0x1f;
}

// An unsigned Exp-Golomb number of the bits from `bit` on (emulation prevention aside: the ids
// sit in the first bytes, before any run of zeros could need it).
std::optional<int> expGolomb(std::span<const uint8_t> data, size_t bit)
{
    // Bits count from the most significant one of each byte, so bit 8 is the top bit of the second
    // byte.
    auto at = [&](size_t k) -> std::optional<int> {
        if (k / 8 >= data.size())
            return std::nullopt;
        return (data[k / 8] >> (7 - k % 8)) & 1;
    };
    int zeros = 0;
    for (;;) {
        const std::optional<int> b = at(bit++);
        // At most 16 leading zeros are accepted, which keeps the result below 2^17 and ends the
        // scan early on garbage.
        if (!b || zeros > 16)
            return std::nullopt;
        if (*b)
            break;
        ++zeros;
    }
    // As many bits follow the first 1 as there were zeros before it: 00101 has two zeros, reads
    // 101 = 5, and returns 4.
    int value = 1;
    for (int i = 0; i < zeros; ++i) {
        const std::optional<int> b = at(bit++);
        if (!b)
            return std::nullopt;
        value = value << 1 | *b;
    }
    return value - 1;
}

// The id of a sequence (after profile, constraints and level) or picture parameter set.
int idOf(const Bytes& unit)
{
    // Bit 32 skips the header byte and three fixed bytes of a sequence set, bit 8 only the header
    // byte of a picture set. An id that can't be read counts as 0.
    return expGolomb(unit, nalType(unit) == kSequenceSet ? 32 : 8).value_or(0);
}

// The NAL units of an Annex B stream (start-code separated).
std::vector<Bytes> annexBUnits(std::span<const uint8_t> data)
{
    std::vector<Bytes> units;
    size_t start = std::string::npos;
    size_t i = 0;
    auto close = [&](size_t end) {
        if (start == std::string::npos)
            return;
        // A four-byte start code leaves its first zero at the end of the unit before it. No NAL
        // unit ends in a zero byte, so trimming loses nothing.
        while (end > start && data[end - 1] == 0)
            --end;
        if (end > start)
            units.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(start),
                data.begin() + static_cast<std::ptrdiff_t>(end));
    };
    // For 00 00 00 01 67 42 00 00 01 68 the matches are at 1 and 6, giving the units 67 42 and 68.
    // Bytes before the first start code belong to no unit.
    while (i + 3 <= data.size()) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            close(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    close(data.size());
    return units;
}

// Big-endian, as avcC and samples want it: 300 in two bytes is 01 2C. Higher bits that don't fit
// are dropped silently, so encode checks the size first.
void putLength(Bytes& out, size_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A null result makes the BridgeEncoder constructor refuse the source.
const char* profileName(uint8_t profile)
{
    switch (profile) {
    case 66:
        return "baseline";
    case 77:
        return "main";
    case 100:
        return "high";
    default:
        return nullptr;
    }
}

MediaError unbridgeable(const std::string& why)
{
    return MediaError("Can’t encode the first frames of a kept stretch to match the movie: " + why);
}

} // namespace

std::optional<AvcConfig> AvcConfig::parse(std::span<const uint8_t> record)
{
    if (record.size() < 7 || record[0] != 1)
        return std::nullopt;
    AvcConfig config;
    config.profile = record[1];
    config.compatibility = record[2];
    config.level = record[3];
    config.lengthSize = (record[4] & 3) + 1;
    size_t at = 6;
    // Reads `count` sets, each after a two-byte length, and moves `at` past them. Returns false as
    // soon as a length or a set would run over the end of the record.
    auto sets = [&](size_t count, std::vector<Bytes>& into) {
        for (size_t i = 0; i < count; ++i) {
            if (at + 2 > record.size())
                return false;
            const size_t size = static_cast<size_t>(record[at] << 8 | record[at + 1]);
            at += 2;
            if (at + size > record.size())
                return false;
            into.emplace_back(record.begin() + static_cast<std::ptrdiff_t>(at),
                record.begin() + static_cast<std::ptrdiff_t>(at + size));
            at += size;
        }
        return true;
    };
    // The count of picture sets must still follow the sequence sets, so `at` is checked before
    // that byte is read.
    if (!sets(record[5] & 0x1f, config.sequenceSets) || at >= record.size())
        return std::nullopt;
    const size_t pictures = record[at++];
    if (!sets(pictures, config.pictureSets))
        return std::nullopt;
    config.rest.assign(record.begin() + static_cast<std::ptrdiff_t>(at), record.end());
    return config;
}

Bytes AvcConfig::write() const
{
    // The reserved bits are written as ones: a length size of 4 gives 0xff, one sequence set 0xe1.
    // The set count has five bits, so 31 is the limit.
    Bytes out {1, profile, compatibility, level, static_cast<uint8_t>(0xfc | (lengthSize - 1)),
        static_cast<uint8_t>(0xe0 | sequenceSets.size())};
    for (const Bytes& set : sequenceSets) {
        putLength(out, set.size(), 2);
        out.insert(out.end(), set.begin(), set.end());
    }
    out.push_back(static_cast<uint8_t>(pictureSets.size()));
    for (const Bytes& set : pictureSets) {
        putLength(out, set.size(), 2);
        out.insert(out.end(), set.begin(), set.end());
    }
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Sequence and picture sets share one maximum because BridgeEncoder uses a single id for both.
// Without any sets the result is 0.
int AvcConfig::highestId() const
{
    int highest = 0;
    for (const auto* sets : {&sequenceSets, &pictureSets}) {
        for (const Bytes& set : *sets)
            highest = std::max(highest, idOf(set));
    }
    return highest;
}

namespace {

// The first slice of a sample, without its length.
std::optional<std::span<const uint8_t>> firstSlice(std::span<const uint8_t> sample, int lengthSize)
{
    size_t at = 0;
    // The strict comparison leaves at least one byte after the length, so the header byte read
    // below exists once the size is checked.
    while (at + static_cast<size_t>(lengthSize) < sample.size()) {
        size_t size = 0;
        for (int i = 0; i < lengthSize; ++i)
            size = size << 8 | sample[at++];
        if (size == 0 || at + size > sample.size())
            return std::nullopt;
        const uint8_t type = sample[at] & 0x1f;
        // Types 1 to 5 carry slice data; others, such as parameter sets or SEI messages, are
        // stepped over.
        if (type >= 1 && type <= kIdrSlice)
            return sample.subspan(at, size);
        at += size;
    }
    return std::nullopt;
}

} // namespace

bool startsWithIdr(std::span<const uint8_t> sample, int lengthSize)
{
    const auto slice = firstSlice(sample, lengthSize);
    return slice && (slice->front() & 0x1f) == kIdrSlice;
}

std::optional<int> pictureSetOf(std::span<const uint8_t> sample, int lengthSize)
{
    const auto slice = firstSlice(sample, lengthSize);
    if (!slice)
        return std::nullopt;
    // After the NAL header: first macroblock and slice type, then the id.
    size_t bit = 8;
    for (int field = 0; field < 2; ++field) {
        const std::optional<int> value = expGolomb(*slice, bit);
        if (!value)
            return std::nullopt;
        // A code for v takes 2 * bit_width(v + 1) - 1 bits. With first macroblock 0 (1 bit) and
        // slice type 7 (7 bits), the id starts at bit 16.
        bit += static_cast<size_t>(2 * std::bit_width(static_cast<unsigned>(*value + 1)) - 1);
    }
    return expGolomb(*slice, bit);
}

BridgeEncoder::BridgeEncoder(const AVStream* source, const AvcConfig& config, int id)
    : m_packet(av::makePacket())
    , m_lengthSize(config.lengthSize)
{
    const AVCodecParameters* par = source->codecpar;
    const char* profile = profileName(config.profile);
    // High profiles name their chroma format and bit depths after the parameter sets: 4:2:0 at 8 bits.
    const bool planar8 = config.rest.size() < 3
        || ((config.rest[0] & 3) == 1 && (config.rest[1] & 7) == 0 && (config.rest[2] & 7) == 0);
    // Full-range pictures decode to a pixel format of their own.
    if (!profile || !planar8 || par->color_range == AVCOL_RANGE_JPEG)
        throw unbridgeable("its profile or pixel format is not one the encoder writes");
    const AVCodec* codec = avcodec_find_encoder_by_name(kEncoder);
    if (!codec)
        throw MediaError(std::string("This FFmpeg has no encoder “") + kEncoder + "”");
    m_context = av::makeCodecContext(codec);
    AVCodecContext* context = m_context.get();
    context->width = par->width;
    context->height = par->height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->sample_aspect_ratio = par->sample_aspect_ratio;
    context->time_base = source->time_base;
    if (source->avg_frame_rate.num > 0 && source->avg_frame_rate.den > 0)
        context->framerate = source->avg_frame_rate;
    // Without B-frames packets leave the encoder in presentation order, which encode relies on
    // when it appends them.
    context->max_b_frames = 0;
    context->level = config.level;
    context->color_primaries = par->color_primaries;
    context->color_trc = par->color_trc;
    context->colorspace = par->color_space;
    context->color_range = par->color_range;
    context->chroma_sample_location = par->chroma_location;
    // Puts the parameter sets into extradata, where the loop below collects them.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av::Dictionary options;
    options.set("preset", "veryfast")
        .set("profile", profile)
        .set("crf", kQuality)
        .set("x264-params", "sps-id=" + std::to_string(id));
    const std::string error = std::string("Can’t encode with ") + kEncoder;
    av::check(avcodec_open2(context, codec, options.out()), error);

    // Keeps the source's length size and trailing chroma fields; only the parameter sets are
    // replaced by the encoder's.
    m_config = config;
    m_config.sequenceSets.clear();
    m_config.pictureSets.clear();
    for (Bytes& unit : annexBUnits({context->extradata, static_cast<size_t>(context->extradata_size)})) {
        if (nalType(unit) == kSequenceSet)
            m_config.sequenceSets.push_back(std::move(unit));
        else if (nalType(unit) == kPictureSet)
            m_config.pictureSets.push_back(std::move(unit));
    }
    if (m_config.sequenceSets.size() != 1 || m_config.pictureSets.size() != 1)
        throw unbridgeable("the encoder wrote no parameter sets");
    const Bytes& sequence = m_config.sequenceSets.front();
    // One avcC holds a single profile, compatibility and level, so bytes 1 to 3 of the new
    // sequence set must equal the source's. The ids are read back too, since a wrong one could
    // clash with a source set.
    if (sequence.size() < 4 || sequence[1] != config.profile || sequence[2] != config.compatibility
        || sequence[3] != config.level || idOf(sequence) != id || idOf(m_config.pictureSets.front()) != id)
        throw unbridgeable("its profile or level differ");
}

void BridgeEncoder::encode(const AVFrame* frame, std::vector<EncodedSample>& packets)
{
    const std::string error = std::string("Can’t encode with ") + kEncoder;
    if (frame
        && (frame->format != AV_PIX_FMT_YUV420P || frame->width != m_context->width
            || frame->height != m_context->height))
        throw unbridgeable("its pictures are not 8-bit 4:2:0 at one size");
    av::check(avcodec_send_frame(m_context.get(), frame), error);
    // One frame may yield no packet or several. EAGAIN means the encoder wants another frame, EOF
    // that the null frame has drained it; after that it takes no more frames.
    for (;;) {
        const int result = avcodec_receive_packet(m_context.get(), m_packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        av::check(result, error);
        Bytes data;
        for (const Bytes& unit : annexBUnits({m_packet->data, static_cast<size_t>(m_packet->size)})) {
            // The parameter sets travel in the avcC.
            if (nalType(unit) == kSequenceSet || nalType(unit) == kPictureSet)
                continue;
            // With two-byte lengths a unit of 65535 bytes still fits and one of 65536 is refused.
            if (m_lengthSize < 4 && unit.size() >> (8 * m_lengthSize) != 0)
                throw unbridgeable("its samples' lengths are too short for the frames");
            putLength(data, unit.size(), m_lengthSize);
            data.insert(data.end(), unit.begin(), unit.end());
        }
        // A sample carries no timestamp, so its position in `packets` is what ties it to its
        // frame.
        packets.push_back({std::move(data), (m_packet->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(m_packet.get());
    }
}

} // namespace media
