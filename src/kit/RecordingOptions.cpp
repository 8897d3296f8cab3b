/*
 * Converts recording options to and from JSON text and resolves the folder they name. Writing
 * leaves out optional fields that are unset; reading starts from default options and overwrites
 * just the fields whose keys are present, so a record lacking some keys still loads. A value of
 * the wrong kind throws out of the whole decode, so no half-read options are returned.
 */
#include "kit/RecordingOptions.h"

#include "kit/JsonFields.h"

#include <utility>

namespace {

// The match is exact: "HEVC" fails here instead of falling back to the default codec.
Codec codecValue(const nlohmann::json& value, std::string_view key)
{
    const std::optional<Codec> codec = codecFromRaw(JsonFields::stringValue(value, key));
    if (!codec)
        JsonFields::fail(key, "is not a known codec");
    return *codec;
}

// [[x, y], [width, height]]: exactly two pairs of numbers.
std::pair<double, double> pairValue(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_array() || value.size() != 2)
        JsonFields::fail(key, "is not a pair of numbers");
    return {JsonFields::numberValue(value[0], key), JsonFields::numberValue(value[1], key)};
}

Rect rectValue(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_array() || value.size() != 2)
        JsonFields::fail(key, "is not a rectangle");
    const auto [x, y] = pairValue(value[0], key);
    const auto [width, height] = pairValue(value[1], key);
    return {x, y, width, height};
}

// The key is passed along so that a NaN or infinity is reported under the field's name.
nlohmann::ordered_json pairJson(double first, double second, std::string_view key)
{
    return nlohmann::ordered_json::array({JsonFields::finite(first, key), JsonFields::finite(second, key)});
}

} // namespace

std::string RecordingOptions::encode() const
{
    // The ordered type keeps insertion order, so the order of these assignments is the key order
    // in the text.
    nlohmann::ordered_json object;
    object["fps"] = fps;
    object["codec"] = rawValue(codec);
    object["showsPointer"] = showsPointer;
    object["showsClicks"] = showsClicks;
    object["countdown"] = countdown;
    object["systemAudio"] = systemAudio;
    object["microphone"] = microphone;
    // An unset value is omitted, not written as null; decode treats both the same way.
    if (microphoneID)
        object["microphoneID"] = *microphoneID;
    object["camera"] = camera;
    object["bubbleDiameter"] = JsonFields::finite(bubbleDiameter, "bubbleDiameter");
    if (bubbleFrame) {
        object["bubbleFrame"] = nlohmann::ordered_json::array(
            {pairJson(bubbleFrame->origin.x, bubbleFrame->origin.y, "bubbleFrame"),
                pairJson(bubbleFrame->size.width, bubbleFrame->size.height, "bubbleFrame")});
    }
    if (folderPath)
        object["folderPath"] = *folderPath;
    return JsonFields::compactText(object);
}

RecordingOptions RecordingOptions::decode(std::string_view json)
{
    using namespace JsonFields;
    const nlohmann::json object = parseObject(json);
    RecordingOptions options;
    readField(object, "fps", options.fps, int64Value);
    readField(object, "codec", options.codec, codecValue);
    readField(object, "showsPointer", options.showsPointer, boolValue);
    readField(object, "showsClicks", options.showsClicks, boolValue);
    readField(object, "countdown", options.countdown, boolValue);
    readField(object, "systemAudio", options.systemAudio, boolValue);
    readField(object, "microphone", options.microphone, boolValue);
    readField(object, "microphoneID", options.microphoneID, stringValue);
    readField(object, "camera", options.camera, boolValue);
    readField(object, "bubbleDiameter", options.bubbleDiameter, numberValue);
    readField(object, "bubbleFrame", options.bubbleFrame, rectValue);
    readField(object, "folderPath", options.folderPath, stringValue);
    return options;
}

std::optional<std::filesystem::path> RecordingOptions::folder(const std::filesystem::path& home) const
{
    // An empty stored path counts as no choice, just like an unset one.
    if (!folderPath || folderPath->empty())
        return std::nullopt;
    const std::string_view path = *folderPath;
    if (path == "~")
        return home;
    // Both characters go: "~/Movies" joins as "Movies", whereas joining "/Movies" would replace
    // home altogether.
    if (path.starts_with("~/"))
        return home / path.substr(2);
    const std::filesystem::path given(path);
    // A relative path is taken from home, not from the working directory; "~ann/x" also lands
    // here, as a plain folder name.
    return given.is_absolute() ? given : home / given;
}
