// Character tints step by step and as colours, the vertex colour ramps, the
// level-load buffers of the drawing's add-ons, and the small character
// queries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_queries.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_tint.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/levels/level_state.h"
#include "port_heap_hooks.h"
#include "support/game_run.h"

namespace {

struct Tints : ::testing::Test {
    Character ch{};
    void SetUp() override {
        game_test_fresh_heap();
        memset(&ch, 0, sizeof ch);
        game_frameTicks = 1;
    }
    void start(u8 mode, u8 level, u8 speed, u8 timer = 255) {
        ch.tintMode = mode;
        ch.tintLevel = level;
        ch.tintSpeed = speed;
        ch.tintTimer = timer;
    }
};

// One step of each mode: step = ticks x speed.
TEST_F(Tints, EachModeStepsItsLevelAndEndsWhereItShould) {
    struct Case {
        const char* what;
        u8 mode, level, speed;
        u32 ticks;
        u8 level2, mode2;
    } cases[] = {
        {"darkening lowers the level", 2, 100, 10, 2, 80, 2},
        {"darkening stops at 0 and keeps its mode", 3, 15, 10, 2, 0, 3},
        {"a pulse wraps at 256: 250 + 10 = 4", 4, 250, 10, 1, 4, 4},
        {"a flash rises to at most 255 and starts its decay", 6, 250, 10, 1, 255, 7},
        {"a decaying flash that reaches 0 ends", 7, 5, 10, 1, 0, 0},
        {"a decaying flash above the step goes on", 7, 50, 10, 1, 40, 7},
        {"no tint stays as it is", 0, 9, 10, 1, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.mode, c.level, c.speed);
        game_frameTicks = c.ticks;
        character_updateTint(&ch);
        EXPECT_EQ(ch.tintLevel, c.level2);
        EXPECT_EQ(ch.tintMode, c.mode2);
    }
}

// A stopping pulse loses 10 of its timer per tick: from 255 it ends on the
// 26th step (245, 235, ..., 5; a timer of 5 is not above 10).
TEST_F(Tints, AStoppingPulseEndsOnItsTwentySixthStep) {
    start(5, 0, 1, 255);
    for (int step = 1; step <= 25; step++) {
        character_updateTint(&ch);
        ASSERT_EQ(ch.tintMode, 5) << step;
    }
    EXPECT_EQ(ch.tintTimer, 5);
    character_updateTint(&ch);
    EXPECT_EQ(ch.tintMode, 0);
    EXPECT_EQ(ch.tintLevel, 26);
}

// Starting a tint: a running flash keeps its colour and level and only
// starts again; otherwise the colour, speed and level (full or none) are set.
TEST_F(Tints, SettingATintDuringAFlashOnlyRestartsIt) {
    character_setTint(&ch, 10, 20, 30, 200, 1, 7);
    EXPECT_EQ(ch.tintColour, 200u << 24 | 10 << 16 | 20 << 8 | 30);
    EXPECT_EQ(ch.tintLevel, 255);
    EXPECT_EQ(ch.tintSpeed, 7);
    EXPECT_EQ(ch.tintMode, 6);
    ch.tintMode = 7;
    ch.tintLevel = 40;
    character_setTint(&ch, 1, 2, 3, 4, 0, 9);
    EXPECT_EQ(ch.tintColour, 200u << 24 | 10 << 16 | 20 << 8 | 30);
    EXPECT_EQ(ch.tintLevel, 40);
    EXPECT_EQ(ch.tintSpeed, 7);
    EXPECT_EQ(ch.tintMode, 6);
    ch.tintMode = 2;
    character_setTint(&ch, 1, 2, 3, 4, 0, 9);
    EXPECT_EQ(ch.tintColour, 4u << 24 | 1 << 16 | 2 << 8 | 3);
    EXPECT_EQ(ch.tintLevel, 0);
}

// The colours: flashes scale the strength by the level, darkening gives
// black at the level (or its complement), a pulse swings up to 64 above the
// strength by the cosine of its phase and rises toward 255 as its timer runs.
TEST_F(Tints, TheColourOfEachModeFollowsItsLevel) {
    ch.tintColour = 200u << 24 | 10 << 16 | 20 << 8 | 30;
    struct Case {
        const char* what;
        u8 mode, level, timer;
        s32 r, g, b, a;
    } cases[] = {
        // 255 - (200 x 128 >> 8) = 155
        {"flash at level 128", 6, 128, 0, 10, 20, 30, 155},
        {"decay at level 0: no tint", 7, 0, 0, 10, 20, 30, 255},
        {"mode 2: alpha = level", 2, 77, 0, 0, 0, 0, 77},
        {"mode 3: alpha = 255 - level", 3, 77, 0, 0, 0, 0, 178},
        // cos(0) = 1: a = 200 + 64; timer 255 adds nothing
        {"pulse at phase 0", 4, 0, 255, 10, 20, 30, 264},
        // cos(pi) = -1: a = 200; (255 - 200) x (255 - 0) >> 8 = 54
        {"pulse at phase 128 with the timer run out", 5, 128, 0, 10, 20, 30, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.mode, c.level, 0, c.timer);
        s32 r = -1, g = -1, b = -1, a = -1;
        character_getTintColour(&ch, &r, &g, &b, &a);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(a, c.a);
    }
    // A pulse of strength 0 swings between 0 and 64 while its timer is full.
    ch.tintColour = 0;
    s32 lowest = 1000, highest = -1;
    for (int phase = 0; phase < 256; phase++) {
        start(4, (u8)phase, 0, 255);
        s32 r, g, b, a;
        character_getTintColour(&ch, &r, &g, &b, &a);
        lowest = std::min(lowest, a), highest = std::max(highest, a);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 64);
    // No mode writes nothing.
    start(0, 5, 5, 5);
    s32 r = -1, g = -1, b = -1, a = -1;
    character_getTintColour(&ch, &r, &g, &b, &a);
    EXPECT_EQ(r & g & b & a, -1);
}

// Mode 1: the word is a strength of at most 255, or the address of a float
// percentage; an address is followed only to a whole, aligned float in game
// RAM, anything else leaves the tint off.
TEST_F(Tints, APercentTintReadsItsFloatOnlyFromGameRam) {
    float* in_ram = (float*)port_heap_alloc(16, HEAP_TAG_LEVEL, 2, HEAP_MODE_STOP);
    ASSERT_NE(in_ram, nullptr);
    u32 address = (u32)(uintptr_t)in_ram;
    ASSERT_GE(address, 0x80000000u);
    ASSERT_LT(address, 0x80400000u);
    float host = 50.0f;
    struct Case {
        const char* what;
        float value;
        u32 word;
        s32 alpha;
    } cases[] = {
        {"a strength", 0.0f, 200, 200},
        {"a strength of 255", 0.0f, 255, 255},
        {"50 percent: trunc(50 x 2.55)", 50.0f, address, 127},
        {"below 0", -1.0f, address, 0},
        {"above 255", 300.0f, address, 650},
        {"not a number", NAN, address, 0},
        {"not aligned", 50.0f, address + 1, 0},
        {"outside game RAM", 50.0f, (u32)(uintptr_t)&host, 0},
        {"a float that would end past game RAM", 50.0f, 0x80400000u - 2, 0},
        {"past game RAM", 50.0f, 0x80400000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *in_ram = c.value;
        start(1, 11, 22, 33);
        ch.tintColour = c.word;
        s32 r, g, b, a = -1;
        character_getTintColour(&ch, &r, &g, &b, &a);
        EXPECT_EQ(r, 11);
        EXPECT_EQ(g, 22);
        EXPECT_EQ(b, 33);
        EXPECT_EQ(a, c.alpha);
    }
}

// ---- Colour ramps ----

struct Ramps : ::testing::Test {
    static const s32 kKind = 5;
    GfxInputVertex* own = nullptr;
    Character ch{};
    u16 savedCount = 0;
    u8* savedModel = nullptr;
    void SetUp() override {
        game_test_fresh_heap();
        savedCount = kindVertexCounts[kKind];
        savedModel = kindModels[kKind];
        own = (GfxInputVertex*)port_heap_alloc(8 * sizeof(GfxInputVertex), HEAP_TAG_LEVEL, 2, HEAP_MODE_STOP);
        memset(own, 0, 8 * sizeof(GfxInputVertex));
        kindVertexCounts[kKind] = 8;
        kindModels[kKind] = nullptr;
        memset(&ch, 0, sizeof ch);
        ch.kind = kKind;
        game_frameParity = 1;
        ch.formVertexBuffers[1] = own;  // form 0, parity 1
    }
    void TearDown() override {
        kindVertexCounts[kKind] = savedCount;
        kindModels[kKind] = savedModel;
    }
    void group(s32 n, s32 g) {
        own[n].flag = (u16)(g << 8);
        own[n].c[0] = own[n].c[1] = own[n].c[2] = 1;
        own[n].c[3] = 99;
    }
    u32 rgb(s32 n) const { return (u32)own[n].c[0] << 16 | own[n].c[1] << 8 | own[n].c[2]; }
};

// A position t on a ramp of n colours blends colours trunc(t (n - 1)) and
// the next; from 1.0 the last colour holds and below 0 the first.
TEST_F(Ramps, APositionBlendsTheTwoColoursAroundIt) {
    struct Case {
        const char* what;
        s32 group;
        float value;
        u32 rgb;
    } cases[] = {
        {"3 colours at 0.5: exactly the middle one", 3, 0.5f, 0xFF1E00},
        {"at 0: the first", 3, 0.0f, 0xFF5A00},
        // t = 0.25 x 2 = 0.5: (255, 90, 0) + ((255, 30, 0) - (255, 90, 0)) / 2
        {"3 colours at 0.25: half way to the second", 3, 0.25f, 0xFF3C00},
        // t = 0.75 x 1: (255, 255, 255) + (0, -255, -255) x 0.75 = (255, 63.75, 63.75)
        {"2 colours at 0.75", 5, 0.75f, 0xFF3F3F},
        {"at 1.0: the last colour holds", 4, 1.0f, 0xFFFFFF},
        {"above 1: the last colour", 5, 7.0f, 0xFF0000},
        {"below 0: the first colour", 4, -0.5f, 0xB43C00},
        {"not a number: the first colour", 1, NAN, 0xFF6400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        group(0, c.group);
        float values[1] = {c.value};
        character_applyColourRamps(&ch, values, 0);
        EXPECT_EQ(rgb(0), c.rgb);
        EXPECT_EQ(own[0].c[3], 99) << "alpha kept";
    }
}

// Per group values; a vertex of the previous coloured vertex's group copies
// its colour; groups 0 and 6 or above keep theirs; the kind's shared
// vertices, or none for this parity, are left alone.
TEST_F(Ramps, GroupsTakeTheirOwnValuesAndOtherVerticesKeepTheirColours) {
    group(0, 1);
    group(1, 0);
    group(2, 1);  // the previous coloured vertex was group 1: copied
    group(3, 5);
    group(4, 6);
    group(5, 0x7F);
    float values[5] = {0.0f, 0.9f, 0.9f, 0.9f, 1.0f};
    character_applyColourRamps(&ch, values, 1);
    EXPECT_EQ(rgb(0), 0xFF6400u);
    EXPECT_EQ(rgb(1), 0x010101u);
    EXPECT_EQ(rgb(2), 0xFF6400u);
    EXPECT_EQ(rgb(3), 0xFF0000u);
    EXPECT_EQ(rgb(4), 0x010101u);
    EXPECT_EQ(rgb(5), 0x010101u);

    group(0, 1);
    kindModels[kKind] = (u8*)own;  // the kind's shared copy
    character_applyColourRamps(&ch, values, 1);
    EXPECT_EQ(rgb(0), 0x010101u);
    kindModels[kKind] = nullptr;
    game_frameParity = 0;  // no copy for this parity
    character_applyColourRamps(&ch, values, 1);
    EXPECT_EQ(rgb(0), 0x010101u);
}

// ---- Level-load buffers ----

TEST(CharacterExtras, LevelLoadMakesThePoolsAndThePlayersStringVertices) {
    game_test_fresh_heap();
    LevelDescriptor descriptor{};
    descriptor.jointCount = 40;
    level_descriptor = &descriptor;
    character_allocJointBuffers();
    EXPECT_EQ(character_jointPoolCapacity, 40);
    ASSERT_NE(character_jointPools[0], nullptr);
    ASSERT_NE(character_jointPools[1], nullptr);
    EXPECT_NE(character_jointPools[0], character_jointPools[1]);
    // The two pools do not overlap: writing all of one leaves the other.
    memset(character_jointPools[1], 0x5A, 40 * sizeof(FloatMatrix));
    memset(character_jointPools[0], 0, 40 * sizeof(FloatMatrix));
    EXPECT_EQ(((u8*)character_jointPools[1])[40 * 64 - 1], 0x5A);
    descriptor.jointCount = 0;
    character_allocJointBuffers();
    EXPECT_EQ(character_jointPools[0], nullptr);
    level_descriptor = nullptr;

    playerCount = 3;
    character_allocPlayerExtras();
    EXPECT_EQ(playerStringVertices[0], stringTemplate);
    for (s32 p = 1; p < 3; p++) {
        ASSERT_NE(playerStringVertices[p], nullptr);
        EXPECT_NE(playerStringVertices[p], stringTemplate);
        EXPECT_EQ(memcmp(playerStringVertices[p], stringTemplate, sizeof stringTemplate), 0);
    }
    EXPECT_EQ(playerStringVertices[3], nullptr);
    EXPECT_EQ(stringTemplate[2].x, -21);
    EXPECT_EQ(stringTemplate[3].s, 0x2400);
    EXPECT_EQ(stringTemplate[4].t, 0x2200);
    playerCount = 0;

    character_resetExtraByte();
    EXPECT_EQ(character_playerExtraByte, 15);
}

// The middle point follows the hand during the held animations and eases
// toward the bow's line (by 0.7 a step) otherwise.
TEST(CharacterExtras, TheStringsMiddleFollowsTheHandOrEasesToTheBow) {
    game_test_fresh_heap();
    Character* ch = &characters[0];
    memset(ch, 0, sizeof *ch);
    playerStringVertices[0] = stringTemplate;
    FloatMatrix hand, bow;
    mtx_translation(&hand, 1000.0f, 0.0f, 0.0f);
    mtx_translation(&bow, 0.0f, 0.0f, 0.0f);
    ch->animId = 65;
    character_updateStringMiddle(0, &hand, &bow);
    EXPECT_EQ(stringMiddle[0][0], 993);  // -7 + 1000
    EXPECT_EQ(stringTemplate[0].x, 993);
    EXPECT_EQ(stringTemplate[0].y, -17);
    // Midpoint of vertices 2 and 3 in the bow's space: (2.5, -14, 60).
    ch->animId = 1;
    character_updateStringMiddle(0, &hand, &bow);
    EXPECT_EQ(stringMiddle[0][0], (s16)(s32)(993 + (2.5f - 993) * 0.7f));
    EXPECT_EQ(stringMiddle[0][2], (s16)(s32)(-7 + (60 + 7) * 0.7f));
    stringTemplate[0].x = -7, stringTemplate[0].y = -17, stringTemplate[0].z = -7;
}

// ---- Queries ----

TEST(CharacterQueries, TheBlendCounterAndTheAimLine) {
    game_test_fresh_heap();
    Character ch{};
    AnimationState state{};
    EXPECT_EQ(character_animCounterPositive(&ch), 0);
    ch.anim = &state;
    state.blendWeight = 3;
    EXPECT_EQ(character_animCounterPositive(&ch), 1);
    state.blendWeight = -3;
    EXPECT_EQ(character_animCounterPositive(&ch), 0);

    // Heading 0 looks along +x; a quarter turn (0x4000) along -z.
    ch.posX = 10.0f, ch.posY = 20.0f, ch.posZ = 30.0f;
    Vec3f point, dir;
    character_aimDirection(&ch, &point, &dir);
    EXPECT_NEAR(dir.x, 1000.0f, 0.01f);
    EXPECT_NEAR(dir.z, 0.0f, 0.01f);
    EXPECT_NEAR(point.x, 2010.0f, 0.05f);
    EXPECT_NEAR(point.y, 20.0f, 0.05f);
    ch.heading = 0x4000;
    character_aimDirection(&ch, &point, &dir);
    EXPECT_NEAR(dir.z, -1000.0f, 0.01f);
    EXPECT_NEAR(point.z, -1970.0f, 0.1f);
    // The behaviour's heading offset turns it back, except for kind 150.
    CharacterBrain brain{};
    brain.moveHeadingOffset = 0x4000;
    ch.brain = &brain;
    character_aimDirection(&ch, &point, &dir);
    EXPECT_NEAR(dir.x, 1000.0f, 0.01f);
    ch.kind = 150;
    character_aimDirection(&ch, &point, &dir);
    EXPECT_NEAR(dir.z, -1000.0f, 0.01f);

    // Without joint matrices there is nothing to transform.
    Vec3f offset{1, 2, 3}, out{};
    const Vec3f* offsets[1] = {&offset};
    Vec3f* outs[1] = {&out};
    EXPECT_EQ(character_jointWorldPositions(&ch, nullptr, 0, offsets, outs, 1), 0);
}

}  // namespace
