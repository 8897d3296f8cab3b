/*
 * Checks the codec's stored name, its fixed traits and the choice of a codec from what is on
 * offer. The stored name and the four-character code are different strings, and resolve compares
 * the offered list with the code, so "hvc1" counts there while "hevc" is only the stored form.
 */
#include "kit/Codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Codec, RawValuesAreExactAndRoundTrip)
{
    EXPECT_EQ(codecFromRaw("hevc"), Codec::hevc);
    EXPECT_EQ(codecFromRaw("h264"), Codec::h264);
    // Near misses give nullopt rather than a default: case, punctuation and a trailing space all
    // matter.
    for (const char* raw : {"HEVC", "H.264", "H264", "avc1", "", "hevc "})
        EXPECT_EQ(codecFromRaw(raw), std::nullopt) << raw;
    for (Codec codec : allCodecs)
        EXPECT_EQ(codecFromRaw(rawValue(codec)), codec);
}

TEST(Codec, TraitsPerCase)
{
    EXPECT_EQ(allCodecs[0], Codec::h264);
    EXPECT_EQ(title(Codec::h264), "H.264");
    EXPECT_EQ(fourCC(Codec::h264), "avc1");
    EXPECT_EQ(maxLongSide(Codec::h264), 4096);
    EXPECT_EQ(maxPixels(Codec::h264), 9437184);
    EXPECT_EQ(title(Codec::hevc), "HEVC");
    EXPECT_EQ(fourCC(Codec::hevc), "hvc1");
    EXPECT_EQ(maxLongSide(Codec::hevc), 8192);
    EXPECT_EQ(maxPixels(Codec::hevc), 35389440);
}

struct ResolveCase {
    Codec requested;
    std::vector<std::string> available;
    Codec expected;
};

TEST(Codec, ResolveGivesHevcOnlyWhenAskedAndOffered)
{
    // HEVC needs both the request and an exact "hvc1" in the list; other spellings fall back to
    // H.264, and so does an empty list.
    const ResolveCase cases[] = {
        {Codec::hevc, {}, Codec::h264},
        {Codec::hevc, {"avc1"}, Codec::h264},
        {Codec::hevc, {"avc1", "hvc1"}, Codec::hevc},
        {Codec::hevc, {"HVC1", "hev1"}, Codec::h264},
        {Codec::h264, {"hvc1"}, Codec::h264},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(c.requested, c.available), c.expected) << c.available.size();
}

} // namespace
