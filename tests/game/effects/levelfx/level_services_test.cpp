// Segment textures, colour slots, effect asset slots and the level effect
// update with its hooks, driven from descriptor bytes.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/joint_pair.h"
#include "game/Effects/EffectAsset/fxasset.h"
#include "game/Effects/LevelEffects/levelfx.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/font.h"
#include "game/levels/effect_objects.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_descriptor.h"
#include "game/levels/level_state.h"
#include "gfx/gfx_dl.h"
#include "levelfx_fakes.h"
#include "support/effect_harness.h"

namespace {

// ---- Segment textures ----

class SegmentTextures : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        segtex_slots = nullptr;
        game_halfTicks = 1;
    }
    void TearDown() override {
        segtex_slots = nullptr;
        for (s32 set = 0; set < SEGTEX_SETS; set++)
            for (s32 f = 0; f < SEGTEX_FRAMES; f++) {
                texture_compressedSize[SegmentTextureSets[set][f]] = 0;
                texture_address[SegmentTextureSets[set][f]] = 0;
            }
    }
};

TEST_F(SegmentTextures, SlotsBounceOffBothEndsAndEaseTowardsTheirTarget) {
    struct Case {
        const char* what;
        s16 position;
        s8 direction;
        s16 speed, target;
        s32 ticks, wholeFrames;
        s16 wantPosition;
        s8 wantDirection;
        s16 wantSpeed;
    } cases[] = {
        // 1200 + 100 = 1300 -> 2560 - 1300 = 1260, now moving down.
        {"off the top", 1200, 1, 100, 100, 2, 1, 1260, -1, 100},
        // 30 - 50 = -20 -> 20, now moving up.
        {"off the bottom", 30, -1, 50, 50, 2, 1, 20, 1, 50},
        // Exactly 1280 reflects to 1280 itself: held at 1279.
        {"onto the top", 1180, 1, 100, 100, 2, 1, 1279, -1, 100},
        {"two whole frames", 100, 1, 100, 100, 4, 2, 300, 1, 100},
        // The speed eases by 16 a tick before it moves.
        {"ease down", 500, 1, 100, 0, 2, 1, 568, 1, 68},
        {"ease reaches the goal", 500, 1, 100, 90, 2, 1, 590, 1, 90},
        // A negative speed eases towards the negated target.
        {"negative speed", 500, 1, -100, 40, 2, 1, 432, 1, -68},
        {"no whole frame", 500, 1, 100, 100, 1, 0, 500, 1, 100},
    };
    SegmentTextureSlot table[SEGTEX_SLOTS] = {};
    segtex_slots = table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (SegmentTextureSlot& s : table) s = {0, c.direction, c.position, c.speed, c.target};
        game_frameTicks = (u32)c.ticks;
        game_halfTicks = (u8)c.wholeFrames;
        segtex_levelHook(1);   // a nonzero argument does nothing
        EXPECT_EQ(table[0].position, c.position);
        segtex_levelHook(0);
        EXPECT_EQ(table[9].position, c.wantPosition);
        EXPECT_EQ(table[9].direction, c.wantDirection);
        EXPECT_EQ(table[9].speed, c.wantSpeed);
    }
}

TEST_F(SegmentTextures, TargetsFollowTheLevelAndTheSegmentsShowTheFrames) {
    segtex_setLevel(100);   // no table: nothing drawn
    EXPECT_EQ(fx_random_order(), "");
    DisplayListCommand out[SEGTEX_SLOTS + 1] = {};
    EXPECT_EQ(segtex_bindSegments(out), out);

    // Positions 0..4 (random), then level 100's targets: r mod 69 + 117.
    fx_random_ints({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    fx_random_ints({0, 68, 69, 1000, 7, 0, 0, 0, 0, 0});
    segtex_createTable();
    ASSERT_NE(segtex_slots, nullptr);
    EXPECT_EQ(segtex_slots[9].position, 4);
    EXPECT_EQ(segtex_slots[0].textureSet, 0);
    EXPECT_EQ(segtex_slots[5].textureSet, 1);
    const s16 targets[5] = {117, 185, 117, 117 + 1000 % 69, 124};
    for (s32 i = 0; i < 5; i++) {
        EXPECT_EQ(segtex_slots[i].target, targets[i]) << i;
        EXPECT_EQ(segtex_slots[i].speed, targets[i]) << i;
    }
    // Level 0: targets 0..49; level 255: 298..396.
    fx_random_ints({49, 50, 0, 0, 0, 0, 0, 0, 0, 0});
    segtex_setLevel(0);
    EXPECT_EQ(segtex_slots[0].target, 49);
    EXPECT_EQ(segtex_slots[1].target, 0);
    fx_random_ints({98, 99, 0, 0, 0, 0, 0, 0, 0, 0});
    segtex_setLevel(255);
    EXPECT_EQ(segtex_slots[0].target, 396);
    EXPECT_EQ(segtex_slots[1].target, 298);

    for (s32 set = 0; set < SEGTEX_SETS; set++)
        for (s32 f = 0; f < SEGTEX_FRAMES; f++) {
            texture_compressedSize[SegmentTextureSets[set][f]] = 1;
            texture_address[SegmentTextureSets[set][f]] = 0x80300000u + (u32)(set * 16 + f) * 0x100;
        }
    const s16 positions[SEGTEX_SLOTS] = {0, 255, 256, 767, 768, 1023, 1024, 1279, -5, 300};
    const s32 frames[SEGTEX_SLOTS] = {0, 0, 1, 2, 3, 3, 4, 4, 0, 1};
    for (s32 i = 0; i < SEGTEX_SLOTS; i++) segtex_slots[i].position = positions[i];
    segtex_slots[9].textureSet = 7;   // out of range: set back to 0
    DisplayListCommand* end = segtex_bindSegments(out);
    ASSERT_EQ(end, out + SEGTEX_SLOTS);
    for (s32 i = 0; i < SEGTEX_SLOTS; i++) {
        s32 set = i < 5 || i == 9 ? 0 : 1;
        EXPECT_EQ(out[i].w0, 0xDB060000u | (u32)(i + 1) * 4) << i;
        EXPECT_EQ(out[i].w1, 0x80300000u + (u32)(set * 16 + frames[i]) * 0x100) << i;
    }
    EXPECT_EQ(segtex_slots[9].textureSet, 0);
}

// ---- Colour slots ----

class ColourSlots : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        colourslot_reset();
    }
};

TEST_F(ColourSlots, FlickerRunsItsRhythmOfOffTimesWithShortOnTimes) {
    ASSERT_EQ(colourslot_add(COLOURSLOT_FLICKER, 0, 0, 0, 0.0f, 200, 100, 50), 0);
    // With 2 ticks a frame: on for 4 frames; each off time T shows as the
    // frame that turns it off plus T / 2 frames (55: 28, the last clamped).
    std::string timeline;
    for (s32 f = 0; f < 400; f++) {
        colourslot_update();
        timeline += colourslot_getLevel(0) == 1.0f ? '1' : '0';
    }
    std::string want;
    const s32 offFrames[8] = {4, 51, 4, 21, 29, 4, 46, 31};
    for (s32 k = 0; want.size() < 400; k = (k + 1) % 8) want += std::string(4, '1') + std::string(offFrames[k], '0');
    want.resize(400);
    EXPECT_EQ(timeline, want);
    s32 r = -1, g = -1, b = -1;
    colourslot_getColour(0, &r, &g, &b);
    EXPECT_EQ(r, 0);
    colourslot_setLevel(0, 1.0f);
    colourslot_slots[0].mode = COLOURSLOT_SET;
    colourslot_update();
    colourslot_getColour(0, &r, &g, &b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 50);
}

TEST_F(ColourSlots, RegistrationLimitsClampsAndBadSlotNumbers) {
    for (s32 i = 0; i < COLOURSLOT_COUNT; i++) EXPECT_EQ(colourslot_add(0, i, 0, 0, 0.0f, 255, 255, 255), i);
    ColourSlot before[COLOURSLOT_COUNT];
    memcpy(before, colourslot_slots, sizeof before);
    EXPECT_EQ(colourslot_add(0, 1, 2, 3, 0.0f, 4, 5, 6), -1);
    EXPECT_EQ(memcmp(before, colourslot_slots, sizeof before), 0);
    EXPECT_EQ(colourslot_count, COLOURSLOT_COUNT);
    colourslot_setLevel(1, 1.5f);
    EXPECT_EQ(colourslot_getLevel(1), 1.0f);
    colourslot_setLevel(1, -0.2f);
    EXPECT_EQ(colourslot_getLevel(1), 0.0f);
    colourslot_reset();
    EXPECT_EQ(colourslot_add(0, 10, 20, 30, 0.0f, 110, 120, 130), 0);
    colourslot_setLevel(1, 0.5f);   // the count is 1: slot 1 is not live
    colourslot_setLevel(-1, 0.5f);
    EXPECT_EQ(colourslot_getLevel(1), 0.0f);
    s32 r = -7, g = -7, b = -7;
    colourslot_getColour(1, &r, &g, &b);
    EXPECT_EQ(r, -7);
    colourslot_setLevel(0, 0.5f);
    colourslot_update();
    colourslot_getColour(0, &r, &g, &b);
    EXPECT_EQ(r, 60);
    EXPECT_EQ(g, 70);
    EXPECT_EQ(b, 80);
}

TEST_F(ColourSlots, RandomFadeRisesHoldsAndFallsByItsSecondGenerator) {
    // Speed 0.25 a tick: 0.5 a frame; the first pass finds the target 0
    // reached and holds 30 + random mod 30 ticks.
    ASSERT_EQ(colourslot_add(COLOURSLOT_RANDOM_FADE, 0, 0, 0, 0.25f, 255, 255, 255), 0);
    math_randomStepState = 12345;
    std::vector<float> levels;
    for (s32 f = 0; f < 200; f++) {
        colourslot_update();
        levels.push_back(colourslot_getLevel(0));
    }
    // Every level lies in 0..1 and moves by at most 0.5 a frame; it rises to
    // 1.0 at some point and falls again.
    bool sawTop = false, fellAfterTop = false;
    for (size_t i = 0; i < levels.size(); i++) {
        ASSERT_GE(levels[i], 0.0f);
        ASSERT_LE(levels[i], 1.0f);
        if (i > 0) ASSERT_LE(std::abs(levels[i] - levels[i - 1]), 0.5f);
        if (levels[i] == 1.0f) sawTop = true;
        if (sawTop && levels[i] < 1.0f) fellAfterTop = true;
    }
    EXPECT_TRUE(sawTop);
    EXPECT_TRUE(fellAfterTop);
}

// ---- Effect asset slots ----

u32 blockTag(const void* payload) { return heap_blockTag((u32)(uintptr_t)payload - HEAP_HEADER_SIZE); }

class EffectAssets : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        memset(&fxasset_slots, 0, sizeof fxasset_slots);
    }
    // Runs the test on the cartridge of this program (a fresh heap there).
    void run(std::function<void()> body) {
        levelfx_onCart([&] {
            SetUp();
            body();
        });
    }
};

TEST_F(EffectAssets, UsersShareOneLoadAndTheLastReleaseAgesTheBlock) {
  run([] {
    ASSERT_EQ(EffectAssetRomNumbers[6], 439);  // three records on the cartridge
    fxasset_acquire(6);
    const EffectAssetPoint* loaded = fxasset_slots.data[6];
    fxasset_acquire(6);
    EXPECT_EQ(fxasset_slots.data[6], loaded);  // one load for both users
    EXPECT_EQ(fxasset_slots.useCount[6], 2);
    ASSERT_EQ(fxasset_slots.recordCount[6], 3);
    const EffectAssetPoint* p = fxasset_slots.data[6];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[2].joint, 5);
    EXPECT_EQ(p[2].reserved[0], 0xAA);
    EXPECT_EQ(p[2].point[0], 3.0f);
    EXPECT_EQ(p[2].point[1], -2.0f);
    EXPECT_EQ(p[2].point[2], 100.0f);
    fxasset_release(6);
    EXPECT_EQ(blockTag(p), (u32)HEAP_TAG_LEVEL);
    fxasset_release(6);
    EXPECT_EQ(blockTag(p), (u32)FXASSET_RELEASE_TAG);
    EXPECT_EQ(fxasset_slots.useCount[6], 0);
    fxasset_release(6);   // already 0: nothing
    EXPECT_EQ(fxasset_slots.useCount[6], 0);
  });
}

TEST_F(EffectAssets, AMissingOrMisSizedAssetGivesNoRecords) {
  run([] {
    fxasset_acquire(0);   // nothing in the ROM
    EXPECT_EQ(fxasset_slots.useCount[0], 1);
    EXPECT_EQ(fxasset_slots.recordCount[0], 0);
    EXPECT_EQ(fxasset_slots.data[0], nullptr);
    ASSERT_EQ(EffectAssetRomNumbers[19], 433);  // 20 bytes on the cartridge
    fxasset_acquire(19);
    EXPECT_EQ(fxasset_slots.recordCount[19], 0);
    EXPECT_EQ(fxasset_slots.data[19], nullptr);
    fxasset_release(19);
    fxasset_release(0);
    fxasset_acquire(FXASSET_SLOTS);   // no such slot: nothing
    for (s32 n = 0; n < FXASSET_SLOTS; n++) EXPECT_EQ(fxasset_slots.useCount[n], 0) << n;
  });
}

// ---- The level effect update ----

class LevelEffects : public ::testing::Test {
protected:
    LevelDescriptor descriptor{};
    void SetUp() override {
        fx_resetWorld();
        texscroll_reset();
        colourslot_reset();
        segtex_slots = nullptr;
        memset(level_sceneSets, 0, sizeof level_sceneSets);
        memset(level_scrollCounters, 0, sizeof level_scrollCounters);
        level_descriptor = &descriptor;
        game_multiplayer = 0;
        font_pictureAnim = 0;
        animFrameIndex = 0;
        animFrameTicks = 0;
    }
    void TearDown() override {
        level_descriptor = nullptr;
        segtex_slots = nullptr;
        game_multiplayer = 0;
    }
};

TEST_F(LevelEffects, TheDescriptorsHookByteRunsItsRowAndEmptyRowsRunNothing) {
    // Row 20 moves the tile origins by 26 and -28 a tick.
    descriptor.effectHook = 20;
    levelfx_update(0, 0);
    EXPECT_EQ(level_scrollCounters[0], 52);
    EXPECT_EQ(level_scrollCounters[1], -56);
    EXPECT_EQ(level_scrollCounters[2], -56);
    EXPECT_EQ(level_scrollCounters[3], 0);
    // Row 9 moves the segment slots when the level has them.
    SegmentTextureSlot table[SEGTEX_SLOTS] = {};
    for (SegmentTextureSlot& s : table) s = {0, 1, 100, 50, 50};
    segtex_slots = table;
    game_halfTicks = 1;
    descriptor.effectHook = 9;
    levelfx_update(0, 0);
    EXPECT_EQ(table[3].position, 150);
    levelfx_update(0, 1);   // the hook's argument reaches it: nothing
    EXPECT_EQ(table[3].position, 150);
    // Empty rows and bytes past the table run nothing.
    for (u8 hook : {0, 1, 12, 26, 27, 255}) {
        descriptor.effectHook = hook;
        levelfx_update(0, 0);
    }
    EXPECT_EQ(table[3].position, 150);
    EXPECT_EQ(level_scrollCounters[0], 52);
    // Every pass advanced the glyph clock by 64 a tick.
    EXPECT_EQ(font_pictureAnim, 9 * 128);
}

// Row 15 counts the four per-view timers down by the frame's ticks, to 0.
TEST_F(LevelEffects, Row15CountsThePerViewTimersDown) {
    descriptor.effectHook = 15;
    game_frameTicks = 2;
    const u16 before[VIEW_SOUND_SLOTS] = {5, 2, 1, 0};
    const u16 after[VIEW_SOUND_SLOTS] = {3, 0, 0, 0};
    memcpy(ViewSoundTimers, before, sizeof before);
    levelfx_update(0, 0);
    for (s32 v = 0; v < VIEW_SOUND_SLOTS; v++) EXPECT_EQ(ViewSoundTimers[v], after[v]) << v;
    memset(ViewSoundTimers, 0, sizeof ViewSoundTimers);
}

TEST_F(LevelEffects, ColourSlotsStandStillInMultiplayerAndTheGlyphClockWraps) {
    ASSERT_EQ(colourslot_add(COLOURSLOT_FLICKER, 0, 0, 0, 0.0f, 255, 255, 255), 0);
    game_multiplayer = 1;
    font_pictureAnim = 65535 - 64;
    levelfx_update(0, 0);
    EXPECT_EQ(colourslot_getLevel(0), 0.0f);
    EXPECT_EQ(font_pictureAnim, 63);
    game_multiplayer = 0;
    levelfx_update(0, 0);
    EXPECT_EQ(colourslot_getLevel(0), 1.0f);
}

TEST_F(LevelEffects, DrawPointsEmitASyncAndTwoIdentityLoadsWhateverTheByte) {
    for (u8 hook : {0, 1, 200}) {
        descriptor.drawHookA = hook;
        descriptor.drawHookB = hook;
        DisplayListCommand out[8] = {};
        DisplayListCommand* end = levelfx_drawHookA(out, 0, 0);
        ASSERT_EQ(end, out + 3);
        end = levelfx_drawHookB(end, 0, 1);
        ASSERT_EQ(end, out + 6);
        for (s32 k = 0; k < 2; k++) {
            EXPECT_EQ(out[3 * k].w0, 0xE7000000u);
            EXPECT_EQ(out[3 * k + 1].w0, 0xDA380003u);
            EXPECT_EQ(out[3 * k + 1].w1, (u32)(uintptr_t)&view_identityMatrix);
            EXPECT_EQ(out[3 * k + 2].w0, 0xDA380003u);
        }
    }
}

TEST_F(LevelEffects, TileOriginsAndTheSharedFrameCounter) {
    // Origins: s from origin x 32 (bits 12..23), t from origin >> 7.
    level_scrollCounters[0] = 0x123;
    level_scrollCounters[1] = 0x4567 << 7 | 0x55;
    level_scrollCounters[2] = -1;
    level_scrollCounters[3] = -128;
    DisplayListCommand out[3] = {};
    ASSERT_EQ(segtex_setTileSizes(out), out + 2);
    EXPECT_EQ(out[0].w0, 0xF2000000u | (0x123u * 32 & 0xFFF000u) | 0x567u);
    EXPECT_EQ(out[0].w1, 0x0047E47Eu);
    EXPECT_EQ(out[1].w0, 0xF2FFF000u | 0xFFFu);
    EXPECT_EQ(out[1].w1, 0x0147E47Eu);
    // (4, 6) at one tick a frame: the counter must pass 4, so the frame
    // advances every 5 frames, and 5 wraps to 0.
    game_frameTicks = 1;
    std::string frames;
    for (s32 f = 0; f < 32; f++) {
        fx_stepByteCounter(4, 6);
        frames += (char)('0' + animFrameIndex);
    }
    EXPECT_EQ(frames, "00001111122222333334444455555000");
}

// ---- The head-joint bubble wave ----

TEST(BubbleWaveRate, TheRateIsTheWaveBeforeThisFramesStep) {
    fx_resetWorld();
    alignas(8) u8 block[sizeof(JointPairEmitter) + sizeof(BubbleWave)] = {};
    JointPairEmitter* e = (JointPairEmitter*)block;
    BubbleWave* w = (BubbleWave*)e->extra;
    *w = {0x7FFFFF, 0x11111, 0.2f, 0.06f};
    EXPECT_EQ(bubbles_restartWave(e), 1);
    EXPECT_EQ(w->phase, 0);
    EXPECT_EQ(JointPairRateTable[2], bubbles_waveRate);
    // Phase 0: the sine is 0; each frame of 2 ticks adds 0x22222.
    EXPECT_FLOAT_EQ(bubbles_waveRate(e), 0.2f);
    EXPECT_EQ(w->phase, 0x22222);
    // A quarter turn (byte angle 64) is the top of the wave.
    w->phase = 64 << 16;
    EXPECT_FLOAT_EQ(bubbles_waveRate(e), 0.26f);
    w->phase = 192 << 16;
    EXPECT_FLOAT_EQ(bubbles_waveRate(e), 0.14f);
}

}  // namespace
