/*
 * Holds the names, tag and size limits of each codec in one constant record, which the accessors
 * and the raw-name parser read through traits(). resolve() works apart from it, on the encoder
 * list.
 */
#include "kit/Codec.h"

#include <algorithm>

namespace {

struct CodecTraits {
    std::string_view raw;
    std::string_view title;
    std::string_view fourCC;
    double maxLongSide;
    double maxPixels;
};

const CodecTraits& traits(Codec codec)
{
    static constexpr CodecTraits kH264 {"h264", "H.264", "avc1", 4096, 4096.0 * 2304};
    static constexpr CodecTraits kHevc {"hevc", "HEVC", "hvc1", 8192, 8192.0 * 4320};
    // Any value but hevc gets the H.264 record, so a new codec needs its own case here.
    return codec == Codec::hevc ? kHevc : kH264;
}

} // namespace

std::optional<Codec> codecFromRaw(std::string_view raw)
{
    for (Codec codec : allCodecs) {
        if (traits(codec).raw == raw)
            return codec;
    }
    return std::nullopt;
}

std::string_view rawValue(Codec codec)
{
    return traits(codec).raw;
}

std::string_view title(Codec codec)
{
    return traits(codec).title;
}

std::string_view fourCC(Codec codec)
{
    return traits(codec).fourCC;
}

double maxLongSide(Codec codec)
{
    return traits(codec).maxLongSide;
}

double maxPixels(Codec codec)
{
    return traits(codec).maxPixels;
}

Codec resolve(Codec requested, std::span<const std::string> available)
{
    // Must stay equal to the hevc tag in traits(). An empty list falls back to h264.
    const bool hevcOffered = std::find(available.begin(), available.end(), "hvc1") != available.end();
    return requested == Codec::hevc && hevcOffered ? Codec::hevc : Codec::h264;
}
