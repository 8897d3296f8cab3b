/*
 * Checks how a square bubble is sized and placed inside a container by running tables of
 * rectangles through the static functions of Bubble. The limits tested first carry over to the
 * later cases: new and resized frames are held to the range that clampDiameter gives, which is 96
 * to 360 on kLaptop. y grows upwards, so the far corner is the top right.
 */
#include "kit/Bubble.h"

#include <gtest/gtest.h>

namespace {

const Rect kLaptop(0, 0, 1440, 900);

TEST(Bubble, MaxDiameterIsFourTenthsOfTheShorterSideWithinTheRange)
{
    // 0.4 × 900 is 360, 0.4 × 1440 is 576 and stops at 480, and 0.4 × 150 is 60 and rises to 96.
    // Negative sides count by their magnitude.
    const std::pair<Rect, double> cases[] = {
        {kLaptop, 360},
        {{0, 0, 2560, 1440}, 480},
        {{0, 0, 200, 150}, 96},
        {{0, 0, -1440, -900}, 360},
    };
    for (const auto& [container, expected] : cases)
        EXPECT_DOUBLE_EQ(Bubble::maxDiameter(container), expected) << container.size.width;
}

TEST(Bubble, ClampDiameterStaysBetweenTheSmallestAndTheContainersLargest)
{
    EXPECT_EQ(Bubble::clampDiameter(50, kLaptop), 96);
    EXPECT_EQ(Bubble::clampDiameter(1000, kLaptop), 360);
    EXPECT_EQ(Bubble::clampDiameter(250, kLaptop), 250);
    EXPECT_EQ(Bubble::clampDiameter(Bubble::medium, {0, 0, 200, 150}), 96);
}

struct FrameCase {
    const char* name;
    std::optional<Rect> last;
    double diameter;
    Rect container;
    Rect expected;
};

TEST(Bubble, FrameKeepsAFittingRememberedFrameElsePlacesANewSquare)
{
    // A remembered frame that fits comes back unchanged, whatever diameter is asked for. The
    // fourth case lies inside its container but is dropped for its size: 0.4 × 600 allows 240 and
    // it is 300 wide. A new square starts 32 in from the container's origin.
    const FrameCase cases[] = {
        {"nothing remembered", std::nullopt, 200, kLaptop, {32, 32, 200, 200}},
        {"wanted too large", std::nullopt, 600, kLaptop, {32, 32, 360, 360}},
        {"remembered fits", Rect(500, 300, 300, 300), 200, kLaptop, {500, 300, 300, 300}},
        {"remembered too large here", Rect(500, 300, 300, 300), 200, {0, 0, 1000, 600}, {32, 32, 200, 200}},
        {"remembered reaches outside", Rect(1300, 300, 300, 300), 200, kLaptop, {32, 32, 200, 200}},
        {"remembered touches the corner", Rect(1140, 600, 300, 300), 200, kLaptop, {1140, 600, 300, 300}},
        {"height is not examined", Rect(10, 10, 200, 50), 300, kLaptop, {10, 10, 200, 50}},
        {"offset container", std::nullopt, 200, {1440, -200, 1920, 1080}, {1472, -168, 200, 200}},
        {"small container, not moved back", std::nullopt, 200, {0, 0, 100, 100}, {32, 32, 96, 96}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bubble::frame(c.last, c.diameter, c.container), c.expected) << c.name;
}

struct MoveCase {
    const char* name;
    Rect frame;
    double diameter; // only for resized
    Rect expected;
};

TEST(Bubble, ResizedKeepsTheCentreAndStaysInside)
{
    // The third case clamps 1000 to 360, and the centre 200 − 180 gives 20. The last has its
    // centre at (1340, 800), so its origin would be (1190, 650) before it is moved back inside.
    const MoveCase cases[] = {
        {"grows around its centre", {100, 100, 200, 200}, 300, {50, 50, 300, 300}},
        {"kept inside at the corner", {0, 0, 200, 200}, 300, {0, 0, 300, 300}},
        {"clamped to the largest", {100, 100, 200, 200}, 1000, {20, 20, 360, 360}},
        {"kept inside at the top right", {1240, 700, 200, 200}, 300, {1140, 600, 300, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bubble::resized(c.frame, c.diameter, kLaptop), c.expected) << c.name;
}

TEST(Bubble, KeepMovesInsideAndAnOversizedFrameEndsFlushRightAndTop)
{
    // The far edge wins when both cannot be met: 1440 − 2000 is −560, which stands although it is
    // below 0.
    const MoveCase cases[] = {
        {"past the top right", {1400, 880, 200, 200}, 0, {1240, 700, 200, 200}},
        {"past the bottom left", {-30, -30, 200, 200}, 0, {0, 0, 200, 200}},
        {"already inside", {300, 300, 200, 200}, 0, {300, 300, 200, 200}},
        {"wider than the container", {10, 10, 2000, 200}, 0, {-560, 10, 2000, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bubble::keep(c.frame, kLaptop), c.expected) << c.name;
}

} // namespace
