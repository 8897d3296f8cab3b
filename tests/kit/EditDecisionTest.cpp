/*
 * Exercises a non-destructive edit: a list of source ranges plus speed, crop and volumes, with
 * output time running over the kept ranges back to back. Fixed tables cover splitting, trimming,
 * deleting, time mapping and crop geometry, mostly starting from the two-clip edit that twoClips
 * builds. A seeded random run then applies long sequences of edits and checks the list and the
 * time mapping after each step. Clip ids are random, so tests read them from the edit and compare
 * positions through spans.
 */
#include "kit/EditDecision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <unordered_set>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Span {
    double start;
    double end;
};

// Drops the ids, which differ from run to run, so that expected lists can be written as plain
// numbers.
std::vector<Span> spans(const EditDecision& edit)
{
    std::vector<Span> result;
    for (const Clip& clip : edit.clips())
        result.push_back({clip.start, clip.end});
    return result;
}

void expectSpans(const EditDecision& edit, const std::vector<Span>& expected, const char* label)
{
    const std::vector<Span> actual = spans(edit);
    // A fatal failure leaves only this helper, not the calling test; it keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].start, expected[i].start) << label << ", clip " << i;
        EXPECT_DOUBLE_EQ(actual[i].end, expected[i].end) << label << ", clip " << i;
    }
}

// Clips 0…4 and 6…10 of a 12-second source, made with the decision's own operations.
EditDecision twoClips()
{
    EditDecision edit(12);
    edit.split(4);
    edit.split(6);
    edit.split(10);
    // The splits give 0…4, 4…6, 6…10 and 10…12. The later one goes first, because deleting index 1
    // would shift 10…12 down to index 2.
    edit.deleteClip(edit.clips()[3].id);
    edit.deleteClip(edit.clips()[1].id);
    return edit;
}

TEST(EditDecision, StartsAsOnePassthroughClipOverTheSource)
{
    const EditDecision edit(12.5);
    expectSpans(edit, {{0, 12.5}}, "12.5 s");
    EXPECT_EQ(edit.sourceDuration(), 12.5);
    EXPECT_EQ(edit.outputDuration(), 12.5);
    EXPECT_EQ(edit.clipStarts(), std::vector<double> {0});
    EXPECT_EQ(edit.speed(), 1);
    EXPECT_TRUE(edit.isPassthrough());
    EXPECT_EQ(edit.volume(0), 1);
    EXPECT_FALSE(edit.crop());
    // Even an empty source has one clip, of zero length; the list is not empty at any time.
    expectSpans(EditDecision(0), {{0, 0}}, "empty source");
}

TEST(EditDecision, TimesMapBetweenOutputAndSourceAcrossAGapAtSpeedTwo)
{
    EditDecision edit = twoClips();
    ASSERT_TRUE(edit.setSpeed(2));
    expectSpans(edit, {{0, 4}, {6, 10}}, "setup");
    EXPECT_EQ(edit.outputDuration(), 4);
    EXPECT_EQ(edit.clipStarts(), (std::vector<double> {0, 2}));

    // Output time is clamped to the edit and NaN counts as 0. Inside, the offset is scaled by the
    // speed: output 3 is 1 into the second clip, so the source is 6 + 1 × 2 = 8. Output 2 is where
    // the clips meet, and the later one gets it.
    const std::pair<double, EditDecision::Location> located[] = {
        {1, {0, 2}},
        {2, {1, 6}},
        {99, {1, 10}},
        {-5, {0, 0}},
        {kNaN, {0, 0}},
        {0, {0, 0}},
        {4, {1, 10}},
        {1.5, {0, 3}},
        {3, {1, 8}},
        {kInf, {1, 10}},
    };
    for (const auto& [output, expected] : located)
        EXPECT_EQ(edit.locate(output), expected) << output;

    // Source times outside the clips have no output time, and there is no clamping here. Source 7
    // gives 2 + (7 − 6) / 2 = 2.5. Both ends of a clip are included, so 4 and 6, on either side of
    // the gap, share output 2.
    const std::pair<double, std::optional<double>> outputs[] = {
        {7, 2.5},
        {5, std::nullopt},
        {4, 2},
        {6, 2},
        {0, 0},
        {10, 4},
        {11, std::nullopt},
        {-1, std::nullopt},
        {kNaN, std::nullopt},
    };
    for (const auto& [source, expected] : outputs)
        EXPECT_EQ(edit.outputTime(source), expected) << source;
}

struct SplitCase {
    double output;
    bool splits;
    std::vector<Span> expected;
};

TEST(EditDecision, SplitLeavesAtLeastTheMinimumOnBothSides)
{
    // With a minimum of 0.1 seconds, a cut at 0.05 or 9.95 would leave 0.05 on one side and is
    // refused. Cuts outside the edit and NaN are refused as well, and the clip stays as it was.
    const SplitCase cases[] = {
        {5, true, {{0, 5}, {5, 10}}},
        {0.05, false, {{0, 10}}},
        {9.95, false, {{0, 10}}},
        {0.1, true, {{0, 0.1}, {0.1, 10}}},
        // 10 − 9.9 is 0.09999999999999964 in binary: still exactly the minimum.
        {9.9, true, {{0, 9.9}, {9.9, 10}}},
        {0, false, {{0, 10}}},
        {10, false, {{0, 10}}},
        {99, false, {{0, 10}}},
        {kNaN, false, {{0, 10}}},
    };
    for (const auto& c : cases) {
        EditDecision edit(10);
        // Copied before the split, which changes the list.
        const ClipId original = edit.clips()[0].id;
        EXPECT_EQ(edit.split(c.output), c.splits) << c.output;
        expectSpans(edit, c.expected, "split");
        EXPECT_EQ(edit.clips()[0].id, original) << "the first part keeps its id";
        if (c.splits) {
            EXPECT_NE(edit.clips()[1].id, original);
        }
    }
}

TEST(EditDecision, SplitFindsTheClipUnderAnOutputTimeAtSpeed)
{
    EditDecision edit = twoClips();
    ASSERT_TRUE(edit.setSpeed(2));
    // Output 3 at speed 2 is source 8, inside 6…10.
    EXPECT_TRUE(edit.split(3));
    expectSpans(edit, {{0, 4}, {6, 8}, {8, 10}}, "split in the second clip");
    // The third clip starts at output 3, so this cut would leave nothing on its left side.
    EXPECT_FALSE(edit.split(edit.clipStarts()[2])) << "a clip boundary belongs to the later clip";
}

TEST(EditDecision, DeleteKeepsTheLastClipAndIgnoresUnknownIds)
{
    EditDecision single(10);
    // The last remaining clip cannot be deleted, so an edit does not become empty.
    EXPECT_FALSE(single.deleteClip(single.clips()[0].id));
    expectSpans(single, {{0, 10}}, "single");

    EditDecision edit = twoClips();
    EXPECT_FALSE(edit.deleteClip(ClipId::fresh()));
    expectSpans(edit, {{0, 4}, {6, 10}}, "unknown id");
    const ClipId kept = edit.clips()[1].id;
    EXPECT_TRUE(edit.deleteClip(edit.clips()[0].id));
    expectSpans(edit, {{6, 10}}, "first deleted");
    EXPECT_EQ(edit.clips()[0].id, kept);
    // With 0…4 gone, source 6 moves from output 2 to output 0.
    EXPECT_EQ(edit.outputTime(6), 0) << "later clips move earlier";
}

// An absent bound is left where it is; clip is an index into the list from twoClips.
struct TrimCase {
    const char* name;
    std::size_t clip;
    std::optional<double> start;
    std::optional<double> end;
    std::vector<Span> expected;
};

TEST(EditDecision, TrimHoldsBoundsBetweenNeighboursWithTheMinimumBetween)
{
    // A bound stops at the neighbour or at the source's edge, and the other bound holds it 0.1
    // away: 9.95 becomes 10 − 0.1 = 9.9. When both are given the start is settled first and the
    // end gives way, so 5 and 5 become 5…5.1.
    const TrimCase cases[] = {
        {"start onto the previous end", 1, 1, std::nullopt, {{0, 4}, {4, 10}}},
        {"start close to the end", 1, 9.95, std::nullopt, {{0, 4}, {9.9, 10}}},
        {"end onto the next start", 0, std::nullopt, 8, {{0, 6}, {6, 10}}},
        {"end onto the source's end", 1, std::nullopt, 50, {{0, 4}, {6, 12}}},
        {"start settled before the end", 1, 5, 5, {{0, 4}, {5, 5.1}}},
        {"start below zero", 0, -3, std::nullopt, {{0, 4}, {6, 10}}},
        {"both inside", 1, 7, 9, {{0, 4}, {7, 9}}},
        {"infinite bounds", 1, -kInf, kInf, {{0, 4}, {4, 12}}},
    };
    for (const auto& c : cases) {
        EditDecision edit = twoClips();
        const ClipId id = edit.clips()[c.clip].id;
        edit.trim(id, c.start, c.end);
        expectSpans(edit, c.expected, c.name);
        EXPECT_EQ(edit.clips()[c.clip].id, id) << c.name;
    }
    EditDecision edit = twoClips();
    edit.trim(ClipId::fresh(), 5, 5);
    expectSpans(edit, {{0, 4}, {6, 10}}, "unknown id");
}

TEST(EditDecision, TrimLeavesAClipAloneWhenItsRoomIsBelowTheMinimum)
{
    // Neither source can hold a clip of 0.1 seconds, so trim must change nothing rather than
    // stretch the clip past the source.
    for (double duration : {0.0, 0.05}) {
        EditDecision edit(duration);
        edit.trim(edit.clips()[0].id, -1, 5);
        expectSpans(edit, {{0, duration}}, "short source");
    }
}

TEST(EditDecision, TrimNeverCrossesANeighbourThroughRounding)
{
    // 0.3 − 0.1 is 0.19999999999999998 and 0.2 + 0.1 is 0.30000000000000004: the minimum alone
    // would push the middle clip into both neighbours.
    EditDecision edit(10);
    ASSERT_TRUE(edit.split(0.2));
    ASSERT_TRUE(edit.split(0.3));
    edit.trim(edit.clips()[1].id, 0, std::nullopt);
    // Compared exactly on purpose. EXPECT_DOUBLE_EQ in expectSpans allows a few units in the last
    // place and would let an overlap of rounding size through.
    EXPECT_GE(edit.clips()[1].start, edit.clips()[0].end);
    edit.trim(edit.clips()[1].id, std::nullopt, 10);
    EXPECT_LE(edit.clips()[1].end, edit.clips()[2].start);
    expectSpans(edit, {{0, 0.2}, {0.2, 0.3}, {0.3, 10}}, "rounding");
}

TEST(EditDecision, SpeedTakesOnlyPositiveFiniteValues)
{
    EditDecision edit(10);
    for (double speed : EditDecision::speeds)
        EXPECT_TRUE(edit.setSpeed(speed)) << speed;
    for (double speed : {0.0, -1.0, kNaN, kInf, -kInf})
        EXPECT_FALSE(edit.setSpeed(speed)) << speed;
    // The refused values leave the last accepted speed in place, which is the last entry of
    // speeds; 10 / 4 is 2.5.
    EXPECT_EQ(edit.speed(), 4);
    EXPECT_EQ(edit.outputDuration(), 2.5);
}

TEST(EditDecision, PassthroughNeedsSpeedOneNoCropAndUnitGains)
{
    EditDecision edit = twoClips();
    EXPECT_TRUE(edit.isPassthrough()) << "cuts alone are copied";
    edit.setSpeed(1.5);
    EXPECT_FALSE(edit.isPassthrough());
    edit.setSpeed(1);
    // Having a crop at all is what counts, not whether it removes anything.
    edit.setCrop(Rect(0, 0, 1, 1));
    EXPECT_FALSE(edit.isPassthrough()) << "even a full-frame crop";
    edit.setCrop(std::nullopt);
    edit.setVolume(1, 0);
    EXPECT_FALSE(edit.isPassthrough());
    EXPECT_EQ(edit.volume(1), 0);
    EXPECT_EQ(edit.volume(0), 1);
    // A stored gain of 1 does not stop passthrough, although it does make two edits unequal.
    edit.setVolume(1, 1);
    EXPECT_TRUE(edit.isPassthrough());
}

TEST(EditDecision, EqualityComparesEveryField)
{
    const EditDecision base = twoClips();
    EditDecision copy = base;
    EXPECT_EQ(copy, base);
    copy.setVolume(0, 1);
    EXPECT_NE(copy, base) << "an entry of 1 is still an entry";
    // Starting again from base means that just one field differs in the next comparison.
    copy = base;
    copy.setSpeed(2);
    EXPECT_NE(copy, base);
    copy = base;
    copy.setCrop(Rect(0.25, 0.25, 0.5, 0.5));
    EXPECT_NE(copy, base);
    copy = base;
    copy.trim(copy.clips()[0].id, 0.5, std::nullopt);
    EXPECT_NE(copy, base);
    EXPECT_NE(EditDecision(10), EditDecision(10)) << "fresh clip ids";
}

struct CropCase {
    Rect crop;
    PixelSize video;
    PixelRect expected;
};

TEST(EditDecision, CropPixelsAreEvenAndAtLeastTwo)
{
    // Edges and sizes are rounded down to even pixels: 0.25 × 1919 is 479.75, giving 478, and 0.5
    // × 1919 is 959.5, giving 958. A negative size describes the same area from its opposite
    // corner. An origin of −0.2 moves to 0 without shortening the width, which stays 0.5 × 1000 =
    // 500. A NaN origin counts as 0, and a size that is not finite takes the full side.
    const CropCase cases[] = {
        {{0, 0, 1, 1}, {1920, 1080}, {0, 0, 1920, 1080}},
        {{0, 0, 1, 1}, {1921, 1081}, {0, 0, 1920, 1080}},
        {{0.25, 0.25, 0.5, 0.5}, {1919, 1079}, {478, 268, 958, 538}},
        {{0.75, 0.75, -0.5, -0.5}, {1919, 1079}, {478, 268, 958, 538}},
        // The origin on the far edge stays there with the 2-pixel minimum, past the picture.
        {{-0.2, 1.5, 0.5, 0.5}, {1000, 1000}, {0, 1000, 500, 2}},
        {{1, 0, 0.5, 1}, {1920, 1080}, {1920, 0, 2, 1080}},
        {{1, 1, 0, 0}, {1921, 1081}, {1920, 1080, 2, 2}},
        {{0.5, 0.5, 0, 0}, {1920, 1080}, {960, 540, 2, 2}},
        {{kNaN, kNaN, 0.5, 0.5}, {1000, 1000}, {0, 0, 500, 500}},
        {{0, 0, kInf, kNaN}, {1000, 1000}, {0, 0, 1000, 1000}},
        {{0, 0, 1e30, 1e30}, {640, 480}, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        const PixelRect pixels = EditDecision::cropPixels(c.crop, c.video);
        EXPECT_EQ(pixels, c.expected)
            << c.crop.origin.x << "," << c.crop.origin.y << " on " << c.video.width << "x" << c.video.height;
    }
    // A picture narrower than the 2-pixel minimum cannot hold it; the origin stays at 0.
    EXPECT_EQ(EditDecision::cropPixels({0.5, 0.5, 1, 1}, {1, 0}), (PixelRect {0, 0, 2, 2}));
}

// Uses an absolute tolerance, because a comparison in units of the last place is far too strict
// where the expected value is 0.
void expectRectNear(const Rect& actual, const Rect& expected, const char* label)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-12) << label;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-12) << label;
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-12) << label;
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-12) << label;
}

TEST(EditDecision, CenteredCropIsTheLargestCentredBandOfTheAspect)
{
    // A square as tall as the picture is 1080 / 1920 = 0.5625 of its width, and (1 − 0.5625) / 2 =
    // 0.21875 is left on either side. Where no aspect can be worked out, the result is the full
    // frame.
    expectRectNear(EditDecision::centeredCrop(1, {1920, 1080}), {0.21875, 0, 0.5625, 1}, "square");
    expectRectNear(EditDecision::centeredCrop(16.0 / 9, {1080, 1920}), {0, 0.341796875, 1, 0.31640625},
        "wide on portrait");
    expectRectNear(EditDecision::centeredCrop(16.0 / 9, {1920, 1080}), {0, 0, 1, 1}, "own aspect");
    expectRectNear(EditDecision::centeredCrop(1, {1920, 0}), {0, 0, 1, 1}, "no height");
    expectRectNear(EditDecision::centeredCrop(0, {1920, 1080}), {0, 0, 1, 1}, "zero aspect");
    expectRectNear(EditDecision::centeredCrop(kNaN, {1920, 1080}), {0, 0, 1, 1}, "NaN aspect");
}

// Random split, trim and delete sequences keep every invariant of the clip list and the mapping
// between output and source time.
class EditInvariants {
public:
    // Keeps a reference, so the generator must outlive this object. Sharing one generator keeps
    // the whole run on a single random sequence.
    explicit EditInvariants(std::mt19937_64& random)
        : m_random(random)
    {
    }

    // Applies one random edit, compares the result with a copy taken beforehand, then checks the
    // whole list. A fatal failure leaves this function only, so the caller has to look for it.
    void step(EditDecision& edit)
    {
        const EditDecision before = edit;
        switch (pick(3)) {
        case 0: {
            // Reaching one second beyond both ends makes refused splits part of the run.
            const double output = uniform(-1, edit.outputDuration() + 1);
            if (edit.split(output)) {
                // Looked up in the old list, where the time still falls in the clip being cut; in
                // the new list it belongs to the second part, one index further on.
                const std::size_t index = before.locate(output).index;
                m_touched.insert(edit.clips()[index].id);
                m_touched.insert(edit.clips()[index + 1].id);
                ASSERT_EQ(edit.clips().size(), before.clips().size() + 1);
            } else {
                ASSERT_EQ(edit, before);
            }
            break;
        }
        case 1: {
            const Clip& clip = edit.clips()[pick(edit.clips().size())];
            const ClipId id = clip.id;
            edit.trim(id, maybeTime(edit), maybeTime(edit));
            ASSERT_EQ(edit.clips().size(), before.clips().size());
            // A trim that changed nothing is not recorded, since the clip may be one that was too
            // short to trim and still is.
            if (edit != before)
                m_touched.insert(id);
            break;
        }
        default: {
            const bool known = pick(4) != 0;
            const ClipId id = known ? edit.clips()[pick(edit.clips().size())].id : ClipId::fresh();
            // Deletion must fail for an unknown id and for the last clip; about one pick in four
            // uses an unknown id.
            const bool removes = known && before.clips().size() > 1;
            ASSERT_EQ(edit.deleteClip(id), removes);
            ASSERT_EQ(edit.clips().size(), before.clips().size() - (removes ? 1 : 0));
            break;
        }
        }
        check(edit);
    }

private:
    // Needs a count of at least 1: with 0, count − 1 would wrap around. The check for an empty
    // list after each step upholds this.
    std::size_t pick(std::size_t count)
    {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random);
    }
    double uniform(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    // Absent in about a third of the calls, otherwise up to a second outside the source so that
    // clamping is exercised.
    std::optional<double> maybeTime(const EditDecision& edit)
    {
        if (pick(3) == 0)
            return std::nullopt;
        return uniform(-1, edit.sourceDuration() + 1);
    }

    void check(const EditDecision& edit)
    {
        const std::vector<Clip>& clips = edit.clips();
        ASSERT_FALSE(clips.empty());
        double sum = 0;
        // Starting at 0 also makes the first comparison require that no clip begins before the
        // source.
        double previousEnd = 0;
        std::unordered_set<ClipId> ids;
        for (const Clip& clip : clips) {
            ASSERT_TRUE(ids.insert(clip.id).second) << "ids are unique";
            ASSERT_LE(previousEnd, clip.start) << "ascending, no overlap";
            ASSERT_LE(clip.start, clip.end);
            ASSERT_LE(clip.end, edit.sourceDuration());
            // Only clips that were split or trimmed must reach the minimum, because a source of 0
            // or 0.05 seconds starts with a shorter clip. The slack of 1e-9 absorbs rounding.
            if (m_touched.count(clip.id)) {
                ASSERT_GE(clip.duration(), EditDecision::minClip - 1e-9) << clip.id.toString();
            }
            previousEnd = clip.end;
            sum += clip.duration();
        }
        ASSERT_DOUBLE_EQ(edit.outputDuration(), sum / edit.speed());

        const std::vector<double> starts = edit.clipStarts();
        for (std::size_t i = 0; i < clips.size(); ++i) {
            // A clip of zero length has no inner point to map there and back.
            if (clips[i].duration() <= 0)
                continue;
            // Stays short of the clip's end, because an end shared with the next clip maps to an
            // output time that locate gives to that later clip.
            const double source = clips[i].start + uniform(0, 0.999) * clips[i].duration();
            const std::optional<double> output = edit.outputTime(source);
            ASSERT_TRUE(output) << source;
            ASSERT_GE(*output, starts[i]);
            const EditDecision::Location location = edit.locate(*output);
            ASSERT_EQ(location.index, i) << source;
            ASSERT_NEAR(location.source, source, 1e-9);
        }
    }

    std::mt19937_64& m_random;
    // Ids of clips changed by a split or trim; they may since have been deleted, which does no
    // harm as the set is only searched by the ids still in the list.
    std::unordered_set<ClipId> m_touched;
};

TEST(EditDecision, RandomEditsKeepTheClipInvariants)
{
    // The fixed seed makes a failing sequence repeatable with the same build.
    std::mt19937_64 random(1104);
    const double durations[] = {0, 0.05, 0.1, 0.15, 1, 12.5, 60, 3600};
    int steps = 0;
    for (double duration : durations) {
        for (int round = 0; round < 2; ++round) {
            EditDecision edit(duration);
            edit.setSpeed(EditDecision::speeds[random() % EditDecision::speeds.size()]);
            // Created anew for each edit, so that the set of touched ids starts empty.
            EditInvariants invariants(random);
            for (int i = 0; i < 70; ++i, ++steps) {
                invariants.step(edit);
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
    // 8 durations × 2 rounds × 70 steps; this guards against loops that end early without a
    // failure.
    EXPECT_EQ(steps, 1120);
}

} // namespace
