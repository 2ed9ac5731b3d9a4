// Tile scrolls of the kind display lists: wrapping, absolute set, unloaded
// kinds skipped, and each kind's tile stepped once per frame however many of
// its characters are seen.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_kind_textures.h"
#include "game/characters/character_kinds.h"
#include "game/flow/frame_state.h"
#include "gfx/gfx_dl.h"

namespace {

struct KindTextures : ::testing::Test {
    DisplayListCommand list[200];
    u32 lists[1];
    void SetUp() override {
        memset(list, 0, sizeof list);
        lists[0] = (u32)(uintptr_t)list;
        kindDisplayLists[19] = lists;
        kindDisplayListCounts[19] = 1;
        memset(characters, 0, sizeof(Character) * 25);
        game_frameTicks = 1;
        character_clearKindTextureState();
    }
    void TearDown() override {
        kindDisplayLists[19] = nullptr;
        kindDisplayListCounts[19] = 0;
    }
    void tile(int i, u32 s, u32 t, u32 lrs, u32 lrt) {
        list[i] = {0xF2000000u | s << 12 | t, 0x07000000u | lrs << 12 | lrt};
    }
};

TEST_F(KindTextures, ScrollWrapsWithinTheTileAndKeepsTheOpcode) {
    struct Case {
        u32 s, t;
        s32 ds, dt, absolute;
        u32 s2, t2;
    } cases[] = {
        {10, 10, 5, -3, 0, 15, 7},
        {2, 1, -4, -2, 0, 124, 125},    // negative values gain w = 124 + 2
        {120, 125, 10, 4, 0, 4, 3},     // above w they lose it
        {50, 60, 0x1005, 7, 1, 5, 7},   // absolute, 12 bits kept
    };
    for (const Case& c : cases) {
        tile(94, c.s, c.t, 124, 124);
        character_scrollTile(19, 94, c.ds, c.dt, 0, c.absolute);
        EXPECT_EQ(list[94].w0 >> 24, 0xF2u);
        EXPECT_EQ(list[94].w0 >> 12 & 0xFFF, c.s2) << c.s << " " << c.ds;
        EXPECT_EQ(list[94].w0 & 0xFFF, c.t2) << c.t << " " << c.dt;
        EXPECT_EQ(list[94].w1, 0x07000000u | 124 << 12 | 124);
    }
    // A kind without display lists, or a list it does not have: nothing.
    tile(94, 10, 10, 124, 124);
    character_scrollTile(20, 94, 1, 1, 0, 0);
    character_scrollTile(19, 94, 1, 1, 1, 0);
    EXPECT_EQ(list[94].w0 & 0xFFFFFF, 10u << 12 | 10);
}

TEST_F(KindTextures, OncePerKindPerFrameForSeenCharacters) {
    for (int i : {94, 96, 98, 100}) tile(i, 0, 50, 124, 124);
    for (int slot : {1, 4}) {
        characters[slot].classId = 3;
        characters[slot].kind = 19;
        characters[slot].drawnThisFrame = 1;
    }
    characters[6].classId = 3;
    characters[6].kind = 19;  // not seen this frame
    character_animateKindTextures();
    for (int i : {94, 96, 98, 100}) EXPECT_EQ(list[i].w0 & 0xFFF, 49u) << i;
    characters[1].drawnThisFrame = characters[4].drawnThisFrame = 0;
    character_animateKindTextures();
    EXPECT_EQ(list[94].w0 & 0xFFF, 49u);
}

TEST_F(KindTextures, FaceCycles) {
    Character* ch = &characters[2];
    ch->classId = 3;
    ch->kind = 75;
    ch->drawnThisFrame = 1;
    // Kind 75: every fourth tick the mouth steps; the eyes follow.
    u8 eyes[6], mouths[6];
    for (int step = 0; step < 6; step++) {
        for (int t = 0; t < 4; t++) character_animateKindTextures();
        eyes[step] = ch->faceEyeSet;
        mouths[step] = ch->faceMouthSet;
    }
    const u8 wantEyes[6] = {16, 17, 17, 16, 15, 15}, wantMouths[6] = {1, 2, 3, 4, 5, 0};
    EXPECT_EQ(memcmp(eyes, wantEyes, 6), 0);
    EXPECT_EQ(memcmp(mouths, wantMouths, 6), 0);
    // Kind 69: the eye set from the second lid frame.
    ch->kind = 69;
    for (u8 f : {0, 9, 12}) {
        ch->lidFrame[1] = f;
        character_animateKindTextures();
        EXPECT_EQ(ch->faceEyeSet, f <= 9 ? (f + 3) * 2 : f - 10);
    }
}

}  // namespace
