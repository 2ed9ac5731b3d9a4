// The pose update's liquid and home rules: floating against the liquid
// surface, the currents of the maps that have them (a push and a drift along
// a spawn record's path), the leash to the first path point and the ride on a
// moving surface, against sums worked by hand.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_update.h"
#include "game/characters/spawn.h"
#include "game/flow/lifecycle.h"
#include "game/levels/cast.h"
#include "support/game_run.h"

namespace {

constexpr float NO_SURFACE = -10000.0f;

struct PoseLiquid : ::testing::Test {
    CharacterSpawnRecord records[3]{};
    // Route 0: a header and five path points along +x, then +z; route 1: a
    // header and one path point (the home of a leashed character).
    u8 route0[8 * 6]{};
    u8 route1[8 * 2]{};
    u8* routes[3] = {route0, route1, nullptr};
    u8 routeCounts[3] = {6, 2, 0};
    CharacterBrain brain{};

    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof characters);
        character_frameFactor = 1.0f;
        character_frameFactor100 = 100;
        playerCount = 1;
        game_currentMap = 1;
        records[0].id = 28;
        records[1].id = 5;
        records[2].id = 18;
        character_spawnRecords = records;
        character_spawnRecordCount = 3;
        const SpawnPathPoint points[5] = {
            {0, 0, 0, 0}, {400, 0, 0, 60}, {800, 0, 0, 0}, {800, 0, 400, 0}, {800, 0, 800, 0}};
        memcpy(route0 + 8, points, sizeof points);
        const SpawnPathPoint home = {100, 0, -50, 0};
        memcpy(route1 + 8, &home, sizeof home);
        cast_spawnPaths = routes;
        cast_spawnPathCounts = routeCounts;
    }
    void TearDown() override {
        cast_spawnPaths = nullptr;
        cast_spawnPathCounts = nullptr;
        character_spawnRecords = nullptr;
        character_spawnRecordCount = 0;
        memset(characters, 0, sizeof characters);
    }
    Character* swimmer(float x, float y, float z) {
        Character* ch = &characters[3];
        memset(ch, 0, sizeof *ch);
        ch->classId = 2;
        ch->posX = x, ch->posY = y, ch->posZ = z;
        return ch;
    }
};

// Surface 100, so s = 109. Buoyancy 0.4: e = 0.4, f = 0.1, the rest height
// s + 10 - 0.4 x 120 = 71. Buoyancy 0.8: e = 0.3, f = -0.3 (light).
TEST_F(PoseLiquid, AFloaterRisesRestsAndSinksAgainstTheSurface) {
    struct Case {
        const char* what;
        float surface, b;
        u8 stateBefore;
        float y, velY, gravity;
        u8 state;
        float yAfter, velYAfter, gravityAfter;
    } cases[] = {
        // Below s: put on it; gravity -0.6, velY x 0.4; then g = 38 and falling: no rule.
        {"enters the liquid", 100, 0.4f, 0, 50, -10, 3, 100, 109, -4, -0.6f},
        // |g| = 0.5 < 2 and |velY| < 2: at rest, y -= 0.6 x 0.5.
        {"rests near its level", 100, 0.4f, 100, 71.5f, 1, 3, 100, 71.2f, 0, 1},
        // g = 19 and rising: gravity 6 x 0.1, velY halves.
        {"brakes above its level", 100, 0.4f, 100, 90, 10, 3, 100, 90, 5, 0.6f},
        // g = 19 and falling: nothing changes.
        {"falls back to its level", 100, 0.4f, 100, 90, -10, 3, 100, 90, -10, 3},
        // g = -11: velY capped at 80 x 0.1, gravity -0.6 (up).
        {"rises to its level", 100, 0.4f, 100, 60, 20, 3, 100, 60, 8, -0.6f},
        // Light: gravity f x -6 = 1.8; velY not below -100 x 0.3 = -30.
        {"a light floater", 100, 0.8f, 100, 120, -50, 3, 100, 120, -30, 1.8f},
        // More than 100 above s: floating ends, its own gravity kept.
        {"leaves the liquid", 100, 0.4f, 100, 210, 5, 3, 0, 210, 5, 3},
        // Exactly 100 above s still floats: g = 138 and rising brakes.
        {"at 100 above it still floats", 100, 0.4f, 100, 209, 4, 3, 100, 209, 2, 0.6f},
        {"no liquid under it", NO_SURFACE, 0.4f, 0, 0, -5, 3, 0, 0, -5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* ch = swimmer(0, c.y, 0);
        ch->liquidSurfaceY = c.surface;
        ch->liquidState = c.stateBefore;
        ch->velY = c.velY;
        ch->gravity = c.gravity;
        character_floatOnLiquid(ch, c.b, 1.0f);
        EXPECT_EQ(ch->liquidState, c.state);
        EXPECT_NEAR(ch->posY, c.yAfter, 1e-4f);
        EXPECT_NEAR(ch->velY, c.velYAfter, 1e-4f);
        EXPECT_NEAR(ch->gravity, c.gravityAfter, 1e-4f);
    }
}

TEST_F(PoseLiquid, MapFourPushesTheDriftEastAndMapSixDriftsAlongRecord28sPath) {
    // Map 4: toward half of length 50 along 0x4000, (0, -25), at 0.06 a frame.
    game_currentMap = 4;
    Character* ch = swimmer(0, 0, 0);
    character_applyLiquidCurrent(ch);
    EXPECT_NEAR(ch->driftX, 0.0f, 1e-5f);
    EXPECT_NEAR(ch->driftZ, -0.06f, 1e-5f);

    // Map 6: record id 28 is route 0. Nearest to (390, 0, 30) is point 1 (its
    // tag 60: length 60, rate 0.15), the drift along +x toward point 2.
    game_currentMap = 6;
    ch = swimmer(390, 0, 30);
    ch->brain = &brain;
    memset(character_brainMoreTable, 0, sizeof character_brainMoreTable);
    character_applyLiquidCurrent(ch);
    EXPECT_NEAR(ch->driftX, 0.15f, 1e-5f);
    EXPECT_NEAR(ch->driftZ, 0.0f, 0.01f) << "the angle of +x may be one unit off 0";
    EXPECT_EQ(character_brainMore(ch->brain)->currentAngle & 1, 1) << "a current longer than 20 is kept";

    // Point 2 has no tag: length 8 and rate 0.02, toward point 3, a quarter
    // turn from +x: the step is 0.02 long on the z axis.
    ch = swimmer(805, 0, 5);
    character_applyLiquidCurrent(ch);
    EXPECT_NEAR(std::fabs(ch->driftX) + std::fabs(ch->driftZ), 0.02f, 1e-5f);

    // Nearest the first or the last point: no drift.
    for (float x : {-10.0f, 790.0f}) {
        ch = swimmer(x, 0, x < 0 ? 0.0f : 810.0f);
        character_applyLiquidCurrent(ch);
        EXPECT_EQ(ch->driftX, 0.0f) << x;
        EXPECT_EQ(ch->driftZ, 0.0f) << x;
    }

    // Map 43 follows record id 18, which has no path; a map without a
    // current does nothing.
    for (u32 map : {43u, 7u}) {
        game_currentMap = map;
        ch = swimmer(390, 0, 30);
        character_applyLiquidCurrent(ch);
        EXPECT_EQ(ch->driftX, 0.0f) << map;
    }
}

// Far from the path (28001 or more squared) the closer neighbour of the
// nearest point is taken; at (400, 0, 168) both neighbours of point 1 are as
// far, and the tie takes the following one, point 2, which drifts toward
// point 3 along z.
TEST_F(PoseLiquid, FarFromThePathTheDriftTakesANeighbourOfTheNearestPoint) {
    game_currentMap = 6;
    Character* ch = swimmer(400, 0, 160);  // 160^2 = 25600: still point 1
    character_applyLiquidCurrent(ch);
    EXPECT_NEAR(ch->driftX, 0.15f, 1e-5f);
    EXPECT_NEAR(ch->driftZ, 0.0f, 0.01f);
    ch = swimmer(400, 0, 168);  // 168^2 = 28224: point 2, rate 0.02 along the z axis
    character_applyLiquidCurrent(ch);
    EXPECT_NEAR(ch->driftX, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(ch->driftZ), 0.02f, 1e-5f);
}

TEST_F(PoseLiquid, ALeashPullsTheCharacterBackOntoItsSphere) {
    // Home (100, 0, -50); radius 10 = 80 units.
    struct Case {
        float x, y, z;
        float xAfter, yAfter, zAfter;
    } cases[] = {
        {200, 0, -50, 100 + 80 * 100 / std::sqrt(10000.1f), 0, -50},  // 100 away: back to 80
        {150, 0, -50, 150, 0, -50},                                  // 50 away: left alone
        {100, 60, 0, 100, 60, 0},                                    // 78.1 away in 3-D: left alone
        {100, 80, 10, 100, 80 * 80 / std::sqrt(10000.1f), -50 + 80 * 60 / std::sqrt(10000.1f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        Character* ch = swimmer(c.x, c.y, c.z);
        ch->spawnIndex = 1;
        ch->leashRadius = 10;
        character_leashToHome(ch);
        EXPECT_NEAR(ch->posX, c.xAfter, 1e-3f);
        EXPECT_NEAR(ch->posY, c.yAfter, 1e-3f);
        EXPECT_NEAR(ch->posZ, c.zAfter, 1e-3f);
    }
    Character* ch = swimmer(500, 0, 0);
    ch->spawnIndex = 1;
    ch->leashRadius = 0;
    character_leashToHome(ch);
    EXPECT_EQ(ch->posX, 500.0f) << "no leash";
}

// gap = (y - (surface - 230)) x 2, capped at 300; y += gap x change x 0.002997.
TEST_F(PoseLiquid, ARiderFollowsASurfaceThatMovesByThirtyOrLess) {
    struct Case {
        const char* what;
        float before, now, y, yAfter;
    } cases[] = {
        {"rises with it", 100, 110, 0, 0 + 240 * 10 * 0.002997f},
        {"sinks with it", 110, 100, 0, 0 + 260 * -10 * 0.002997f},
        {"the depth term is capped", 100, 110, 100, 100 + 300 * 10 * 0.002997f},
        {"a move of exactly 30 is followed", 100, 130, 0, 0 + 200 * 30 * 0.002997f},
        {"a move of 31 is not", 100, 131, 0, 0},
        {"below the reference depth", 100, 110, -200, -200},
        {"no surface before", NO_SURFACE, 110, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* ch = swimmer(0, c.y, 0);
        ch->liquidSurfaceY = c.now;
        character_surfaceBeforePose = c.before;
        character_rideSurface(ch);
        EXPECT_NEAR(ch->posY, c.yAfter, 1e-3f);
    }
}

}  // namespace
