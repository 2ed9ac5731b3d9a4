// The characters' aiming routines: look-joint turns, heading differences
// and the lobbing launcher's miss.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/aim.h"
#include "game/characters/character.h"

namespace {
std::vector<std::string> turns;
}

// The joint turns the look routine asks for. Stays a recorder: the real
// routine is left out (its joint data is not given) and keeps nothing.
void character_setJointTurn(Character*, s32 joint, s32 value, s32 axisWord, s32 a, s32 b, s32 c) {
    turns.push_back(std::to_string(joint) + " " + std::to_string(value) + " " + std::to_string(axisWord) + " " +
                    std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
}

namespace {

struct CharacterBox {
    Character ch;
    CharacterBox() { memset(&ch, 0, sizeof ch); }
};

TEST(Aim, LookAnglesAreClampedAndKind40SwapsTheJoints) {
    struct Case {
        u8 kind;
        s32 a, b;
        std::vector<std::string> want;
    } cases[] = {
        {1, 10, -20, {"0 -70 28 2048 2048 0", "1 140 28 2048 2048 0"}},
        {1, 90, -60, {"0 -315 28 2048 2048 0", "1 315 28 2048 2048 0"}},
        {40, 90, -3, {"0 21 124 2048 2048 0", "1 -315 124 2048 2048 0"}},
    };
    for (const Case& c : cases) {
        CharacterBox box;
        box.ch.kind = c.kind;
        turns.clear();
        character_setLookAngles(&box.ch, c.a, c.b);
        EXPECT_EQ(turns, c.want) << "kind " << (int)c.kind << " angles " << c.a << ", " << c.b;
    }
}

TEST(Aim, AngleDifferenceIsTheShortWayRound) {
    struct Case {
        float from, to, want;
    } cases[] = {
        {350.0f, 10.0f, 20.0f},   {10.0f, 350.0f, -20.0f}, {-90.0f, 90.0f, 180.0f},
        {90.0f, -90.0f, 180.0f},  {720.0f, 45.0f, 45.0f},  {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(aim_angleDifference(c.from, c.to), c.want, 1e-3f) << c.from << " -> " << c.to;
}

// A launcher without joint matrices launches from its own position.
TEST(Aim, LobMissGivesTheHorizontalMissOrTheMissingElevation) {
    CharacterBox box;
    const float speed = 148.25f;
    // 45 degrees to the same height: the shell lands v^2 / g = 148.25^2 / 2.5
    // away; a target at 5000 is passed short by that much less.
    const float range45 = speed * speed / 2.5f;
    EXPECT_NEAR(aim_lobMiss(&box.ch, 45.0f, 5000.0f, 0.0f, 0.0f, 0.0f), 5000.0f - range45, 1.0f);
    // The stand-off comes off the distance, but never below 100.
    EXPECT_NEAR(aim_lobMiss(&box.ch, 45.0f, 5000.0f, 0.0f, 0.0f, 4950.0f), 100.0f - range45, 1.0f);
    // 2000 above at 10 degrees is out of reach: asin(sqrt(5 x 2000) / 148.25)
    // degrees are needed, 1000 x the difference is returned.
    const float needed = asinf(sqrtf(5.0f * 2000.0f) / speed) * 57.29578f;
    EXPECT_NEAR(aim_lobMiss(&box.ch, 10.0f, 0.0f, 2000.0f, 3000.0f, 0.0f), (needed - 10.0f) * 1000.0f, 5.0f);
    // Past 148.25^2 / 5 (about 4395) above, the elevation asked for is 90.
    const float far = aim_lobMiss(&box.ch, 10.0f, 0.0f, 9000.0f, 3000.0f, 0.0f);
    EXPECT_FALSE(std::isnan(far));
    EXPECT_NEAR(far, 80000.0f, 1.0f);
}

// Headings in degrees with 0 along +z and 90 along +x; the result is the
// character's heading less the direction of the other.
TEST(Aim, HeadingToIsTheHeadingLessTheDirectionOfTheOther) {
    struct Case {
        float otherX, otherZ, heading, want;
    } cases[] = {
        {0.0f, 100.0f, 0.0f, 0.0f},    // straight ahead
        {100.0f, 0.0f, 0.0f, -90.0f},  // to the +x side
        {100.0f, 0.0f, 90.0f, 0.0f},   // faced already
        {0.0f, 100.0f, 350.0f, -10.0f},
        {0.0f, -100.0f, 10.0f, -170.0f},
    };
    for (const Case& c : cases) {
        CharacterBox a, b;
        a.ch.posX = 5.0f, a.ch.posZ = 5.0f;
        b.ch.posX = 5.0f + c.otherX, b.ch.posZ = 5.0f + c.otherZ;
        a.ch.headingDeg = c.heading;
        EXPECT_NEAR(aim_headingTo(&a.ch, &b.ch), c.want, 0.01f) << c.otherX << ", " << c.otherZ << " at " << c.heading;
    }
}

}  // namespace
