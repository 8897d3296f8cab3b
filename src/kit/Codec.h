#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class Codec { h264, hevc };

// In the order of the format picker.
inline constexpr std::array<Codec, 2> allCodecs {Codec::h264, Codec::hevc};

// Exact and case-sensitive: "h264" or "hevc".
std::optional<Codec> codecFromRaw(std::string_view raw);
std::string_view rawValue(Codec codec);
std::string_view title(Codec codec);
// The codec tag the recording output is configured with.
std::string_view fourCC(Codec codec);
double maxLongSide(Codec codec);
double maxPixels(Codec codec);

// The codec to record with: hevc only when it was asked for and the encoder list offers "hvc1".
Codec resolve(Codec requested, std::span<const std::string> available);
