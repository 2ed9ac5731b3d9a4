// The level environment: the blend of two colour sets (each field from + t x
// (to - from) / 4096, a distance of -1 the descriptor's), colour set 0 from
// the descriptor and a fixed set, the per-frame rule of player 1's special
// state, the gradient table's rows by map, and the star field.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/core/math_random.h"
#include "game/core/view.h"
#include "game/levels/level_env.h"
#include "game/levels/level_state.h"
#include "game/player/player_state.h"
#include "port_ram.h"
#include "support/game_run.h"

namespace {

// A descriptor with far 3000 and near 20, and sets 0 to 6 put back after each test.
struct LevelEnv : ::testing::Test {
    alignas(8) LevelDescriptor descriptor = {};
    EnvColourSet savedSets[LEVEL_ENV_COLOUR_SETS];
    void SetUp() override {
        port_map_game_ram();
        memcpy(savedSets, levelEnv_colourSets, sizeof savedSets);
        descriptor.farDistance = 3000;
        descriptor.nearDistance = 20;
        level_descriptor = &descriptor;
    }
    void TearDown() override {
        memcpy(levelEnv_colourSets, savedSets, sizeof savedSets);
        level_descriptor = nullptr;
        playerRecords = nullptr;
    }
};

EnvColourSet make_set(u8 r, u8 g, u8 b, u8 a, u16 va, u16 vb, u16 vc, u16 vd, s16 far, s16 near) {
    return EnvColourSet{{r, g, b, a}, va, vb, vc, vd, far, near};
}

}  // namespace

TEST_F(LevelEnv, BlendingTwoSetsTruncatesEachFieldAndTakesTheDescriptorsDistances) {
    levelEnv_colourSets[1] = make_set(10, 20, 30, 40, 100, 0, 50, 9, 1000, 20);
    levelEnv_colourSets[2] = make_set(110, 0, 30, 255, 300, 7, 0, 9, -1, -1);
    struct Case {
        const char* what;
        s32 t;
        u8 colour[4];
        u16 a, b, c, d;
        u16 far, near;
    } cases[] = {
        // 10 + 1024 x 100 / 4096 = 35; 20 - 20480 / 4096 = 15; 40 + 220160 / 4096 = 93.75 -> 93;
        // A 100 + 204800 / 4096 = 150; B 7168 / 4096 = 1.75 -> 1; C 50 - 51200 / 4096 = 37.5 -> 38
        // (the quotient -12.5 truncates to -12); far 1000 + 1024 x 2000 / 4096 = 1500.
        {"a quarter", 1024, {35, 15, 30, 93}, 150, 1, 38, 9, 1500, 20},
        // Halfway: far 1000 and -1 (the descriptor's 3000) at 2048 give 2000.
        {"a half", 2048, {60, 10, 30, 147}, 200, 3, 25, 9, 2000, 20},
        // 4095: 10 + 409500 / 4096 = 109.97 -> 109; C 50 - 204750 / 4096 = 50 - 49.98 -> 1.
        {"almost all", 4095, {109, 1, 30, 254}, 299, 6, 1, 9, 2999, 20},
        {"none", 0, {10, 20, 30, 40}, 100, 0, 50, 9, 1000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        levelEnv_blendSets(1, 2, c.t, -1);
        EXPECT_EQ(memcmp(levelEnv_current.colour, c.colour, 4), 0)
            << (int)levelEnv_current.colour[0] << " " << (int)levelEnv_current.colour[1] << " "
            << (int)levelEnv_current.colour[2] << " " << (int)levelEnv_current.colour[3];
        EXPECT_EQ(levelEnv_current.valueA, c.a);
        EXPECT_EQ(levelEnv_current.valueB, c.b);
        EXPECT_EQ(levelEnv_current.valueC, c.c);
        EXPECT_EQ(levelEnv_current.valueD, c.d);
        EXPECT_EQ(levelEnv_current.blend, c.t);
        EXPECT_EQ(levelEnv_distances[1], c.far);
        EXPECT_EQ(levelEnv_distances[0], c.near);
    }
    // A set as destination takes the blend, its distances resolved.
    levelEnv_blendSets(1, 2, 2048, 3);
    EXPECT_EQ(levelEnv_colourSets[3].far, 2000);
    EXPECT_EQ(levelEnv_colourSets[3].near, 20);
    EXPECT_EQ(levelEnv_colourSets[3].colour[0], 60);
    EXPECT_EQ(levelEnv_colourSets[3].valueA, 200);
}

TEST_F(LevelEnv, SetZeroComesFromTheDescriptorAndAFixedSetHoldsForTheLevel) {
    static u8 players[PLAYER_RECORD_SIZE];
    memset(players, 0, sizeof players);
    playerRecords = players;
    descriptor.envColour[0] = 1, descriptor.envColour[1] = 2, descriptor.envColour[2] = 3, descriptor.envColour[3] = 4;
    descriptor.envValueA = 7;
    descriptor.envValueC = -5;
    descriptor.fillRed = 90, descriptor.fillGreen = 80, descriptor.fillBlue = 70;
    levelEnv_colourSets[3] = make_set(200, 201, 202, 203, 1, 2, 3, 4, 500, 10);
    levelEnv_colourSets[LEVEL_ENV_SET_PLAYER_STATE] = make_set(50, 60, 70, 80, 11, 12, 13, 14, -1, -1);

    // B and D both 0: D becomes 100, in the descriptor too.
    descriptor.envColourSet = -1;
    levelEnv_init();
    EXPECT_EQ(descriptor.envValueD, 100);
    const EnvColourSet& s0 = levelEnv_colourSets[0];
    EXPECT_EQ(s0.valueD, 100);
    EXPECT_EQ(s0.valueA, 7);
    EXPECT_EQ((s16)s0.valueC, -5);
    EXPECT_EQ(s0.far, 3000);
    EXPECT_EQ(s0.near, 20);
    EXPECT_EQ(levelEnv_current.colour[3], 4);
    EXPECT_EQ(levelEnv_fixedSet, 0);

    // Player 1 in its special state: set 6 and its colour as the clear colour; out of it, set 0.
    u32 special = 1;
    memcpy(players + PLAYER_COLOUR_FLAGS, &special, 4);
    levelEnv_update(0);
    EXPECT_EQ(levelEnv_current.valueA, 11);
    EXPECT_EQ(levelEnv_distances[1], 3000);
    EXPECT_EQ(levelEnv_state.clearColour[0], 50);
    EXPECT_EQ(levelEnv_state.clearColour[2], 70);
    special = 0;
    memcpy(players + PLAYER_COLOUR_FLAGS, &special, 4);
    levelEnv_update(0);
    EXPECT_EQ(levelEnv_current.valueA, 7);
    EXPECT_EQ(levelEnv_state.clearColour[0], 90);

    // Byte 0x46 = 3: set 3 for the whole level, the per-frame rule does nothing.
    descriptor.envColourSet = 3;
    levelEnv_init();
    EXPECT_EQ(levelEnv_fixedSet, 1);
    EXPECT_EQ(levelEnv_current.colour[0], 200);
    EXPECT_EQ(levelEnv_distances[1], 500);
    special = 1;
    memcpy(players + PLAYER_COLOUR_FLAGS, &special, 4);
    levelEnv_update(0);
    EXPECT_EQ(levelEnv_current.colour[0], 200);
    EXPECT_EQ(levelEnv_distances[1], 500);
}

// Rows of the gradient table: S + i x (E - S) / n per component from the
// previous stop, truncated; after the last stop its colour.
TEST_F(LevelEnv, TheGradientTableHoldsEachMapsRows) {
    struct Row {
        const char* what;
        s32 map, row;
        u8 r, g, b;
    } rows[] = {
        {"map 0 top", 0, 0, 0, 0, 191},
        // 100 x 208 / 167 = 124.5; 100 x 213 / 167 = 127.5; 191 + 6400 / 167 = 229.3
        {"map 0 row 100", 0, 100, 124, 127, 229},
        {"map 0 first stop", 0, 167, 208, 213, 255},
        // from (208, 213, 255) to (18, 78, 25) over 10 rows: 208 - 57, 213 - 40.5, 255 - 69
        {"map 0 row 170", 0, 170, 151, 173, 186},
        {"map 0 last stop", 0, 221, 0, 199, 0},
        {"map 48 bottom", 48, 255, 0, 199, 0},
        {"map 36 first stop", 36, 123, 0, 0, 31},
        // from (28, 21, 147) at 156 to (10, 34, 255) at 180: 28 - 17.25, 21 + 12.46, 147 + 103.5
        {"map 43 row 179", 43, 179, 11, 33, 250},
        // 34 x 200 / 35 = 194.3; 103 + 3740 / 35 = 209.9; 56 - 340 / 35 = 46.3
        {"other map row 34", 5, 34, 194, 209, 47},
        {"other map after its last stop", 5, 230, 0, 0, 0},
    };
    for (const Row& c : rows) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(levelEnv_gradientRow(c.map, c.row), (u32)c.r << 24 | (u32)c.g << 16 | (u32)c.b << 8);
    }
    // The loaded table: each row four times the same texel, red, green, blue
    // and alpha 0 from the lowest address up.
    game_test_fresh_heap();
    playerCountMinusOne = 0;
    descriptor.skyKind = LEVEL_SKY_GRADIENT_KIND;
    levelEnv_clearSkyState();
    levelEnv_load(0);
    ASSERT_NE(levelEnv_state.sky, nullptr);
    const u8 texel[4] = {124, 127, 229, 0};
    for (s32 k = 0; k < 4; k++) EXPECT_EQ(memcmp(levelEnv_state.sky + 16 * 100 + 4 * k, texel, 4), 0) << k;
    // The quad of the view: four corners at z -1000 with s 8192, in both copies.
    for (s32 p = 0; p < 2; p++) {
        const SkyVertex* q = (const SkyVertex*)levelEnv_state.viewVertices[0][p];
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q[0].x, -1750);
        EXPECT_EQ(q[0].y, 1750);
        EXPECT_EQ(q[2].x, 1750);
        EXPECT_EQ(q[2].y, -1750);
        for (s32 k = 0; k < 4; k++) {
            EXPECT_EQ(q[k].z, -1000);
            EXPECT_EQ(q[k].s, 8192);
        }
    }
}

// 8000 stars on the sphere of radius 256 (within the 16-bit truncation),
// brightness 64 to 254, kind 0 to 4, spread over the whole sphere; the same
// seed gives the same field.
TEST_F(LevelEnv, TheStarFieldLiesOnTheSphere) {
    game_test_fresh_heap();
    struct Star {
        s16 x, y, z;
        u8 kind, brightness;
    };
    std::string fields[2];
    for (s32 run = 0; run < 2; run++) {
        math_randomSeed(1234);
        levelEnv_makeStarField();
        ASSERT_NE(levelEnv_state.sky, nullptr);
        const Star* stars = (const Star*)levelEnv_state.sky;
        fields[run].assign((const char*)stars, 8 * LEVEL_ENV_STARS);
        s32 kinds[5] = {}, octants[8] = {};
        u8 lowest = 255, highest = 0;
        for (s32 i = 0; i < LEVEL_ENV_STARS; i++) {
            const Star& s = stars[i];
            double r = std::sqrt((double)s.x * s.x + (double)s.y * s.y + (double)s.z * s.z);
            ASSERT_NEAR(r, 256.0, 2.0) << i;
            ASSERT_LE(s.kind, 4) << i;
            ASSERT_GE(s.brightness, 64) << i;
            ASSERT_LE(s.brightness, 254) << i;
            kinds[s.kind]++;
            octants[(s.x < 0) | (s.y < 0) << 1 | (s.z < 0) << 2]++;
            if (s.brightness < lowest) lowest = s.brightness;
            if (s.brightness > highest) highest = s.brightness;
        }
        for (s32 k : kinds) EXPECT_GT(k, 1400);
        for (s32 o : octants) EXPECT_GT(o, 700);
        EXPECT_LT(lowest, 70);
        EXPECT_GT(highest, 248);
    }
    EXPECT_TRUE(fields[0] == fields[1]);
}

// Descriptor byte 0x29 picks palette rows for colours A, B and C of every
// view; a byte past the seven rows changes nothing.
TEST_F(LevelEnv, ThePaletteBytePicksTheViewColours) {
    struct Case {
        u8 palette;
        u8 a[3], b[3], c[3];
    } cases[] = {
        {0, {11, 23, 34}, {20, 40, 20}, {80, 127, 235}},
        {3, {11, 23, 34}, {20, 20, 20}, {59, 102, 12}},
        {6, {11, 23, 34}, {20, 20, 10}, {90, 67, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.palette);
        memset(level_viewColours, 0xEE, sizeof level_viewColours);
        descriptor.viewPalette = c.palette;
        level_setupColours(&descriptor);
        for (const LevelViewColours& v : level_viewColours) {
            EXPECT_EQ(memcmp(v.a, c.a, 3), 0);
            EXPECT_EQ(memcmp(v.b, c.b, 3), 0);
            EXPECT_EQ(memcmp(v.c, c.c, 3), 0);
            const u8 zero[3] = {};
            EXPECT_EQ(memcmp(v.cleared, zero, 3), 0);
            EXPECT_EQ(memcmp(v.cleared2, zero, 3), 0);
        }
        EXPECT_EQ(memcmp(level_sharedColour, c.c, 3), 0);
    }
    descriptor.viewPalette = 7;
    level_setupColours(&descriptor);
    EXPECT_EQ(level_viewColours[2].c[0], 90) << "the colours of palette 6 stay";
}
