/*
 * Pins the JSON form of RecordingOptions from both sides: what decode() accepts, what makes it
 * throw, and the exact text encode() writes. The read tests compare against a default record with
 * a few fields changed, so the defaults are part of what is checked. A random round trip then ties
 * the two directions together, and the last test covers how the stored folder text becomes a path.
 */
#include "kit/RecordingOptions.h"

#include "kit/StoredRecordError.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

namespace {

// One accepted text and the edit that turns a default record into the expected one. An empty
// lambda therefore says that the text must read as plain defaults.
struct ReadCase {
    const char* json;
    std::function<void(RecordingOptions&)> expectedChange;
};

// Pinned: an integral float such as 30.0 is a whole number and reads as one; a fraction or a
// value outside the int64 range fails.
TEST(RecordingOptions, ReadTakesDefaultsForMissingOrNullKeys)
{
    // Unknown keys are ignored, and "fps " with its trailing space counts as unknown, so its
    // string value does no harm. Numbers are not limited to the offered rates: 45 and -5 are read
    // as they stand, up to INT64_MAX. An empty folderPath stays an empty string and does not turn
    // into an absent one.
    const ReadCase cases[] = {
        {"{}", [](RecordingOptions&) {}},
        {R"({"x":1,"fps ":"a"})", [](RecordingOptions&) {}},
        {R"({"fps":60})", [](RecordingOptions& o) { o.fps = 60; }},
        {R"({"fps":45})", [](RecordingOptions& o) { o.fps = 45; }},
        {R"({"fps":-5})", [](RecordingOptions& o) { o.fps = -5; }},
        {R"({"fps":30.0})", [](RecordingOptions& o) { o.fps = 30; }},
        {R"({"fps":2.4e1})", [](RecordingOptions& o) { o.fps = 24; }},
        {R"({"fps":9223372036854775807})", [](RecordingOptions& o) { o.fps = INT64_MAX; }},
        {R"({"fps":null,"codec":null,"camera":null})", [](RecordingOptions&) {}},
        {R"({"microphoneID":null})", [](RecordingOptions&) {}},
        {R"({"microphoneID":"usb-mic"})", [](RecordingOptions& o) { o.microphoneID = "usb-mic"; }},
        {R"({"folderPath":""})", [](RecordingOptions& o) { o.folderPath = ""; }},
        {R"({"codec":"hevc"})", [](RecordingOptions& o) { o.codec = Codec::hevc; }},
        {R"({"showsPointer":false,"showsClicks":true,"countdown":false,"systemAudio":false,)"
         R"("microphone":true,"camera":true})",
            [](RecordingOptions& o) {
                o.showsPointer = false;
                o.showsClicks = true;
                o.countdown = false;
                o.systemAudio = false;
                o.microphone = true;
                o.camera = true;
            }},
        {R"({"bubbleDiameter":140})", [](RecordingOptions& o) { o.bubbleDiameter = 140; }},
        {R"({"bubbleDiameter":1000.5})", [](RecordingOptions& o) { o.bubbleDiameter = 1000.5; }},
        {R"({"bubbleFrame":[[10,20],[200,200]]})",
            [](RecordingOptions& o) { o.bubbleFrame = Rect(10, 20, 200, 200); }},
        {R"({"bubbleFrame":[[-10.5,20],[0,0]]})",
            [](RecordingOptions& o) { o.bubbleFrame = Rect(-10.5, 20, 0, 0); }},
    };
    for (const auto& c : cases) {
        // Made afresh for each row, so one row's change cannot leak into the next.
        RecordingOptions expected;
        c.expectedChange(expected);
        EXPECT_EQ(RecordingOptions::decode(c.json), expected) << c.json;
    }
}

// Pinned: "bubbleFrame" must be exactly two arrays of exactly two numbers.
TEST(RecordingOptions, ReadFailsWholeOnAWrongTypeOrUnknownCodec)
{
    // The integer rows sit just past the edges: 9223372036854775808 is INT64_MAX + 1, and
    // 18446744073709551615 would become -1 if it were merely cast to int64. 1e400 is beyond the
    // range of a double, and the byte \xff is not valid UTF-8. Valid JSON that is not an object,
    // such as [] or null, has to fail as well, as does empty text.
    const char* bad[] = {
        R"({"codec":"HEVC"})",
        R"({"codec":"avc1"})",
        R"({"codec":1})",
        R"({"showsPointer":1})",
        R"({"camera":"true"})",
        R"({"fps":"30"})",
        R"({"fps":30.5})",
        R"({"fps":1e30})",
        R"({"fps":-1e30})",
        R"({"fps":9223372036854775808})",
        R"({"fps":18446744073709551615})",
        R"({"fps":true})",
        R"({"bubbleDiameter":"200"})",
        R"({"bubbleDiameter":1e400})",
        R"({"microphoneID":5})",
        R"({"folderPath":["/tmp"]})",
        R"({"bubbleFrame":[[1,2],[3]]})",
        R"({"bubbleFrame":[[1,2,9],[3,4]]})",
        R"({"bubbleFrame":[[1,2],[3,4],[5,6]]})",
        R"({"bubbleFrame":[1,2,3,4]})",
        R"({"bubbleFrame":[[1,"2"],[3,4]]})",
        R"({"bubbleFrame":{"x":1,"y":2,"width":3,"height":4}})",
        R"({"fps":60,"codec":"vp9"})", // one bad value loses the whole record
        "[]",
        "null",
        "\"\"",
        "42",
        "",
        "{",
        "{\"folderPath\":\"\xff\"}",
    };
    for (const char* text : bad)
        EXPECT_THROW(RecordingOptions::decode(text), StoredRecordError) << text;
}

TEST(RecordingOptions, DefaultsEncodeNineKeysInFieldOrder)
{
    EXPECT_EQ(RecordingOptions().encode(),
        R"({"fps":30,"codec":"h264","showsPointer":true,"showsClicks":false,)"
        R"("countdown":true,"systemAudio":true,"microphone":false,"camera":false,)"
        R"("bubbleDiameter":200.0})");
    EXPECT_EQ(RecordingOptions::decode(RecordingOptions().encode()), RecordingOptions());
}

TEST(RecordingOptions, OptionalFieldsAreWrittenWhenPresent)
{
    RecordingOptions options;
    // The quotes inside the id have to come out escaped, or the text would end the string early.
    options.microphoneID = "mic \"1\"";
    options.bubbleFrame = Rect(10, 20, 200, 200);
    options.folderPath = "/home/me/Films";
    EXPECT_EQ(options.encode(),
        R"({"fps":30,"codec":"h264","showsPointer":true,"showsClicks":false,)"
        R"("countdown":true,"systemAudio":true,"microphone":false,)"
        R"("microphoneID":"mic \"1\"","camera":false,"bubbleDiameter":200.0,)"
        R"("bubbleFrame":[[10.0,20.0],[200.0,200.0]],"folderPath":"/home/me/Films"})");
}

// JSON has no NaN or infinity. Had null been written instead, decode() would take it for a missing
// key and quietly give back the default.
TEST(RecordingOptions, WritingANonFiniteNumberFailsInsteadOfWritingNull)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    // The last entry is not a number but a folder with an invalid UTF-8 byte, which must be
    // refused in the same way.
    const std::function<void(RecordingOptions&)> damages[] = {
        [&](RecordingOptions& o) { o.bubbleDiameter = kNaN; },
        [&](RecordingOptions& o) { o.bubbleDiameter = -kInf; },
        [&](RecordingOptions& o) { o.bubbleFrame = Rect(0, kNaN, 200, 200); },
        [&](RecordingOptions& o) { o.bubbleFrame = Rect(0, 0, kInf, 200); },
        [&](RecordingOptions& o) { o.folderPath = "/tmp/\xff"; },
    };
    for (const auto& damage : damages) {
        RecordingOptions options;
        damage(options);
        EXPECT_THROW(options.encode(), StoredRecordError);
    }
}

TEST(RecordingOptions, EqualityLooksAtEveryField)
{
    // A frame equal in size to the default bubble still differs from no frame, just as an empty
    // folder differs from an absent one below.
    RecordingOptions framed;
    framed.bubbleFrame = Rect(0, 0, 200, 200);
    EXPECT_NE(RecordingOptions(), framed);
    RecordingOptions emptyFolder;
    emptyFolder.folderPath = "";
    EXPECT_NE(RecordingOptions(), emptyFolder);
    RecordingOptions hevc;
    hevc.codec = Codec::hevc;
    EXPECT_NE(RecordingOptions(), hevc);
    EXPECT_EQ(RecordingOptions::frameRates, (std::array<std::int64_t, 3> {24, 30, 60}));
}

// Builds a record with every field drawn at random; the optional ones are absent about half the
// time.
RecordingOptions randomOptions(std::mt19937_64& random)
{
    std::uniform_int_distribution<std::int64_t> anyInt(INT64_MIN, INT64_MAX);
    std::uniform_real_distribution<double> anyDouble(-1e6, 1e6);
    std::bernoulli_distribution coin;
    const auto text = [&] {
        // Pieces that need escaping in JSON (quote, backslash, newline) and characters of several
        // UTF-8 bytes, mixed with plain ones.
        static const char* const kPieces[] = {"a", "Z", " ", "/", "\"", "\\", "é", "⌘", "\n"};
        std::string s;
        // The length is drawn once, when the loop starts. Zero pieces give an empty string, which
        // must survive as distinct from an absent one.
        for (int i = std::uniform_int_distribution<int>(0, 8)(random); i > 0; --i)
            s += kPieces[std::uniform_int_distribution<int>(0, 8)(random)];
        return s;
    };
    RecordingOptions o;
    // Half the rates come from the whole int64 range, negative ones included, so a detour through
    // double would show: it cannot hold every integer above 2^53.
    o.fps = coin(random) ? anyInt(random) : RecordingOptions::frameRates[random() % 3];
    o.codec = coin(random) ? Codec::hevc : Codec::h264;
    o.showsPointer = coin(random);
    o.showsClicks = coin(random);
    o.countdown = coin(random);
    o.systemAudio = coin(random);
    o.microphone = coin(random);
    if (coin(random))
        o.microphoneID = text();
    o.camera = coin(random);
    o.bubbleDiameter = anyDouble(random);
    if (coin(random))
        o.bubbleFrame = Rect(anyDouble(random), anyDouble(random), anyDouble(random), anyDouble(random));
    if (coin(random))
        o.folderPath = text();
    return o;
}

TEST(RecordingOptions, RandomRecordsSurviveEncodeThenDecode)
{
    // The seed is fixed so that a failing record comes up again on the next run.
    std::mt19937_64 random(20260304);
    for (int i = 0; i < 500; ++i) {
        const RecordingOptions options = randomOptions(random);
        const std::string json = options.encode();
        // Exact equality also demands that the doubles are written with enough digits to read back
        // as the same value.
        EXPECT_EQ(RecordingOptions::decode(json), options) << json;
    }
}

// A folder typed into the settings file means what it means in a shell, started at home.
TEST(RecordingOptions, FolderResolvesAgainstTheHomeFolder)
{
    // The tilde stands for home only when alone or followed by a slash. "~ada/Videos" is thus an
    // ordinary relative path and lands below home, while an absolute path ignores home altogether.
    // Unset and empty text both mean that no folder was chosen.
    const std::filesystem::path home = "/home/ada";
    const struct {
        std::optional<std::string> given;
        std::optional<std::filesystem::path> folder;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"~", "/home/ada"},
        {"~/Videos", "/home/ada/Videos"},
        {"Videos/Casts", "/home/ada/Videos/Casts"},
        {"/srv/casts", "/srv/casts"},
        {"~ada/Videos", "/home/ada/~ada/Videos"},
    };
    for (const auto& c : cases) {
        RecordingOptions options;
        options.folderPath = c.given;
        EXPECT_EQ(options.folder(home), c.folder) << c.given.value_or("(none)");
    }
}

} // namespace
