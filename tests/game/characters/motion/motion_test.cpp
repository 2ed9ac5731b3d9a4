// The motion helpers and the pose update's pieces: the angle and offset
// formulas against double precision, gravity in substeps, the speed ramp,
// the push apart of two characters, the zone circles and the step height.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_classes.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_update.h"
#include "game/collision/collision_props.h"
#include "game/collision/cylinder.h"
#include "game/flow/lifecycle.h"
#include "support/game_run.h"

namespace {

struct Motion : ::testing::Test {
    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof characters);
        character_frameFactor = 1.0f;
        playerCount = 1;
    }
    Character* at(s32 slot, float x, float y, float z) {
        Character* ch = &characters[slot];
        memset(ch, 0, sizeof *ch);
        ch->classId = 2;
        ch->posX = x, ch->posY = y, ch->posZ = z;
        ch->radius = 30;
        ch->visibility = 1;
        return ch;
    }
};

TEST_F(Motion, PolarOffsetAndAngleOfVectorMatchDoublePrecision) {
    const double pi = 3.14159265358979323846;
    for (s32 heading : {0, 1, 0x2000, 0x4000, 0x6543, 0x8000, 0xC000, 0xFFFF, -0x1000})
        for (float pitch : {0.0f, 30.0f, -45.0f, 90.0f})
            for (float length : {10.0f, 1.0f, 333.0f}) {
                float out[3];
                math_polarOffset(out, heading, pitch, length);
                double h = length * 0.5, a = heading * 2 * pi / 65536, p = pitch * pi / 180;
                double tol = 1e-5 * length + 1e-6;
                EXPECT_NEAR(out[0], h * std::cos(p) * std::cos(a), tol) << heading << " " << pitch;
                EXPECT_NEAR(out[2], -h * std::cos(p) * std::sin(a), tol) << heading << " " << pitch;
                EXPECT_NEAR(out[1], -h * std::sin(p), tol) << heading << " " << pitch;
            }
    // Length 10, pitch 0: a vector of length 5.
    float out[3];
    math_polarOffset(out, 0x1234, 0.0f, 10.0f);
    EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]), 5.0, 1e-5);

    for (double deg = -179.5; deg < 180; deg += 7.25) {
        double r = deg * pi / 180, x = -std::sin(r) * 50, z = std::cos(r) * 50;
        double expect = std::fmod(std::trunc(std::atan2(-x, z) * 10430.378) + 0x4000 + 65536, 65536);
        double got = math_angleOfVector((float)x, (float)z);
        double diff = std::fabs(got - expect);
        diff = std::min(diff, 65536 - diff);
        EXPECT_LE(diff, 16.0) << deg;  // the game's atan2 goes through its arccosine tables (0.1 degree)
    }
    // Along +x (heading 0 of math_polarOffset) the angle is 0.
    EXPECT_EQ(math_angleOfVector(1.0f, 0.0f), 0);
    EXPECT_EQ(math_angleOfVector(0.0f, 1.0f), 0x4000);
}

TEST_F(Motion, GravityTakesTwentySubstepsAtFrameFactorTwo) {
    character_frameFactor = 2.0f;
    Character* ch = at(1, 0, 100, 0);
    ch->heightAboveGround = 100;
    ch->gravity = 3.0f;
    character_applyGravity(ch);
    double v = 0, y = 100;
    for (int i = 0; i < 20; i++) v -= 3.0 * 0.1, y += v * 0.05;
    EXPECT_NEAR(ch->velY, v, 1e-4);
    EXPECT_NEAR(ch->posY, y, 1e-3);
    // Falling speed never drops below -500.
    ch->velY = -499.0f;
    character_applyGravity(ch);
    EXPECT_EQ(ch->velY, -500.0f);
    // On the ground and not rising: one step of the whole frame.
    ch->heightAboveGround = 0;
    ch->velY = 0;
    ch->posY = 0;
    character_applyGravity(ch);
    EXPECT_FLOAT_EQ(ch->velY, -6.0f);
    EXPECT_FLOAT_EQ(ch->posY, -6.0f);
}

TEST_F(Motion, SpeedRampsTowardItsTarget) {
    struct Case {
        const char* what;
        float speed, target, accel, brake, expect;
    } cases[] = {
        {"accelerates", 0, 10, 2, 1, 2},
        {"never past the target", 9.5f, 10, 2, 1, 9.52f},  // the last unit at 1% of the acceleration
        {"brakes", 10, 5, 2, 1, 9},
        {"brakes to the target, not below", 5.5f, 5, 2, 1, 5},
        {"a negative target brakes with both", 3, -5, 2, 1, 0},
        {"a negative target from rest accelerates backwards", 0, -5, 2, 1, -2},
    };
    for (const Case& c : cases) {
        Character* ch = at(1, 0, 0, 0);
        ch->speed = c.speed;
        character_approachSpeed(ch, 0, c.target, c.accel, c.brake);
        EXPECT_FLOAT_EQ(ch->speed, c.expect) << c.what;
    }
    // On a floor with a sound kind (the update pass's kind of the current
    // character) a character near the ground does not accelerate; it still brakes.
    Character* ch = at(1, 0, 0, 0);
    character_floorSound = 2;
    ch->speed = 0;
    character_approachSpeed(ch, 0, 10, 2, 1);
    EXPECT_FLOAT_EQ(ch->speed, 0.0f);
    ch->speed = 10;
    character_approachSpeed(ch, 0, 5, 2, 1);
    EXPECT_FLOAT_EQ(ch->speed, 9.0f);
    character_floorSound = 0;
}

TEST_F(Motion, TwoCharactersPushApart) {
    // At the same spot: apart along x.
    Character* a = at(1, 0, 0, 0);
    at(2, 0, 0, 0);
    character_pushApart(a, 1);
    EXPECT_GT(a->posX, 0.0f);
    EXPECT_EQ(a->posZ, 0.0f);
    EXPECT_EQ(character_bumpedThisPass, 1u << 2);
    // 40 apart with radii 30 + 30: pushed 0.3 x the overlap of 20 away.
    a = at(1, 40, 0, 0);
    character_pushApart(a, 1);
    EXPECT_FLOAT_EQ(a->posX, 46.0f);
    // A hard pusher (flagsB bit 4) pushes with 0.8 and is remembered.
    a = at(1, 40, 0, 0);
    characters[2].flagsB = 1u << 4;
    character_pushApart(a, 1);
    EXPECT_FLOAT_EQ(a->posX, 56.0f);
    EXPECT_EQ(character_hardPusher, 2);
    // A dead character is never pushed by a living one; a living one is by the dead.
    characters[2].flagsB = 0;
    a = at(1, 40, 0, 0);
    a->flagsB = 1u << 9;
    character_pushApart(a, 1);
    EXPECT_EQ(a->posX, 40.0f);
    a->flagsB = 0;
    characters[2].flagsB = 1u << 9;
    character_pushApart(a, 1);
    EXPECT_FLOAT_EQ(a->posX, 46.0f);
    // Not visible this frame: not a candidate.
    characters[2].flagsB = 0;
    characters[2].visibility = 0;
    a = at(1, 40, 0, 0);
    character_pushApart(a, 1);
    EXPECT_EQ(a->posX, 40.0f);
    EXPECT_EQ(character_bumpedThisPass, 0u);
}

TEST_F(Motion, ZoneCirclesKeepCharactersInAndOut) {
    // Set 7: keep-in circles around (0, 0) radius 100 and (1000, 0) radius 50,
    // and a keep-out circle around (0, 0) radius 20; all from y 0, 500 high.
    static Cylinder circles[3] = {{0, 0, 0, 500, 100}, {1000, 0, 0, 500, 50}, {0, 0, 0, 500, 0x8000 | 20}};
    static CylinderSet sets[3] = {{0, 0, 3}, {0, 3, 7}, {0, 0, 0}};
    sets[0].records = (u32)(uintptr_t)circles;
    sets[1].records = (u32)(uintptr_t)circles;
    CylinderSet* saved = collision_cylinderSets;
    collision_cylinderSets = sets;
    struct Case {
        const char* what;
        float x, z, y;
        float ex, ez;
        bool pushed;
    } cases[] = {
        {"inside a keep-in circle: stays", 50, 0, 10, 50, 0, false},
        {"outside every keep-in circle: onto the nearest edge", 800, 0, 10, 950, 0, true},
        {"inside the keep-out circle: to its edge", 0, 10, 10, 0, 20, true},
        {"above the circles' band: free", 800, 0, 600, 800, 0, false},
    };
    for (const Case& c : cases) {
        Character* ch = at(1, c.x, c.y, c.z);
        character_keepInZones(ch, 7);
        EXPECT_NEAR(ch->posX, c.ex, 0.05) << c.what;
        EXPECT_NEAR(ch->posZ, c.ez, 0.05) << c.what;
        EXPECT_EQ((ch->flagsA & (1u << 13)) != 0, c.pushed) << c.what;
    }
    // No set of that id: nothing.
    Character* ch = at(1, 800, 10, 0);
    character_keepInZones(ch, 9);
    EXPECT_EQ(ch->posX, 800.0f);
    collision_cylinderSets = saved;
}

TEST_F(Motion, StepHeightByMap) {
    u8 saved = game_multiplayer;
    struct Case {
        s32 map;
        u8 multiplayer;
        float expect;
    } cases[] = {{50, 0, 150}, {51, 1, 150}, {3, 1, 85}, {3, 0, 50}};
    for (const Case& c : cases) {
        game_multiplayer = c.multiplayer;
        character_setStepHeight(c.map);
        EXPECT_EQ(character_stepHeight, c.expect) << c.map;
    }
    game_multiplayer = saved;
}

}  // namespace

// A floater is held 20 above its floor: pulled down above that height, up
// below it; its fall is limited to 80 high up and to 18 within 30 of the
// ground; below 20 above the ground about one update in 64 hops it up at 25.
TEST(Floating, TheFloaterIsHeldAboveItsFloorWithASlowFallNearItAndSmallHops) {
    memset(characters, 0, sizeof characters);
    Character* ch = &characters[3];
    struct Case {
        float y, height, velY, gravity, velAfter;
    } cases[] = {
        {150.0f, 50.0f, -100.0f, 3.8f, -80.0f},
        {150.0f, 50.0f, 100.0f, 3.8f, 80.0f},
        {125.0f, 25.0f, -30.0f, 3.8f, -18.0f},
        {119.0f, 25.0f, -30.0f, -3.5f, -18.0f},
        {120.0f, 25.0f, -5.0f, 0.5f, -5.0f},  // at the target the gravity stays
    };
    for (const Case& k : cases) {
        ch->floorY = 100.0f;
        ch->posY = k.y;
        ch->heightAboveGround = k.height;
        ch->velY = k.velY;
        ch->gravity = 0.5f;
        ch->turnEnable = 0;
        character_updateFloating(ch);
        EXPECT_FLOAT_EQ(ch->lastGroundY, k.y);
        EXPECT_FLOAT_EQ(ch->gravity, k.gravity) << k.y;
        EXPECT_FLOAT_EQ(ch->velY, k.velAfter) << k.y;
        EXPECT_EQ(ch->turnEnable, 1);
    }
    int hops[2] = {0, 0};
    const float heights[2] = {10.0f, 20.0f};
    for (int h = 0; h < 2; h++)
        for (int i = 0; i < 6400; i++) {
            ch->posY = 100.0f + heights[h];
            ch->heightAboveGround = heights[h];
            ch->velY = 0.0f;
            character_updateFloating(ch);
            if (ch->velY == 25.0f) hops[h]++;
            else EXPECT_EQ(ch->velY, 0.0f);
        }
    EXPECT_GT(hops[0], 50);
    EXPECT_LT(hops[0], 160);
    EXPECT_EQ(hops[1], 0);
}
