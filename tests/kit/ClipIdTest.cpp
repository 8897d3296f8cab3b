/*
 * Checks that generated clip ids are well-formed and do not repeat, and that the id takes part in
 * comparing clips.
 */
#include "kit/Clip.h"

#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

namespace {

TEST(ClipId, FreshIdsAreDistinctVersion4Uuids)
{
    std::unordered_set<ClipId> ids;
    // The fixed 4 is the version digit and [89ab] the variant; upper-case digits would fail.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (int i = 0; i < 1000; ++i) {
        const ClipId id = ClipId::fresh();
        EXPECT_TRUE(std::regex_match(id.toString(), uuid)) << id.toString();
        EXPECT_TRUE(ids.insert(id).second);
    }
}

TEST(Clip, EqualityComparesIdAndBounds)
{
    const Clip clip(1, 4);
    EXPECT_EQ(clip.duration(), 3);
    // Passing the id in is what makes two separately built clips equal.
    EXPECT_EQ(clip, Clip(clip.id, 1, 4));
    EXPECT_NE(clip, Clip(clip.id, 1, 5));
    EXPECT_NE(clip, Clip(1, 4)); // a fresh id
}

} // namespace
