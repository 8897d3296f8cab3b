#pragma once

#include "kit/Codec.h"
#include "kit/Rect.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The user's settings for every recording. Any value of a field's type is accepted here; the
// users of each field apply their own limits.
struct RecordingOptions {
    // The choices of the Video settings for fps.
    static constexpr std::array<std::int64_t, 3> frameRates {24, 30, 60};

    std::int64_t fps = 30;
    Codec codec = Codec::h264;
    bool showsPointer = true;
    bool showsClicks = false;
    bool countdown = true;
    bool systemAudio = true;
    bool microphone = false;
    // Absent: the system's default input.
    std::optional<std::string> microphoneID;
    bool camera = false;
    double bubbleDiameter = 200;
    // Last frame of the camera bubble in global points; absent until the bubble first saves it.
    std::optional<Rect> bubbleFrame;
    // Absent: the Desktop.
    std::optional<std::string> folderPath;

    friend bool operator==(const RecordingOptions&, const RecordingOptions&) = default;

    // Compact JSON, fields in the order above, the optional ones only when present. A non-finite
    // number or invalid UTF-8 throws StoredRecordError instead of writing a damaged record.
    std::string encode() const;
    // A missing or null key keeps its default and unknown keys are ignored; a value of the wrong
    // type, an unknown codec or a text that is not an object throws StoredRecordError, so a read
    // yields the whole record or nothing.
    static RecordingOptions decode(std::string_view json);

    // Where `folderPath` names, as the user means it: "~" and "~/…" are in the home folder, and so
    // is a relative path; an absolute one stands as it is. Absent or empty: none.
    std::optional<std::filesystem::path> folder(const std::filesystem::path& home) const;
};
