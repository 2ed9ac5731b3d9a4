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
#include "game/flow/lifecycle.h"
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

namespace {

// A character of kind 138 with its own two vertex buffers of 16 vertices,
// texture coordinates (s, t) = (100 + i, 200 + i) in the other buffer.
struct VertexScroll : ::testing::Test {
    u8 buffers[2][16 * 16];
    u8 shared[16 * 16];
    Character* ch;
    void SetUp() override {
        memset(characters, 0, sizeof(Character) * 25);
        memset(buffers, 0, sizeof buffers);
        kindVertexCounts[138] = 16;
        kindModels[138] = shared;
        ch = &characters[2];
        ch->classId = 3;
        ch->kind = 138;
        ch->lodIndex = 0;
        ch->formVertexBuffers[0] = buffers[0];
        ch->formVertexBuffers[1] = buffers[1];
        game_frameParity = 0;
        game_frameTicks = 2;
        for (s32 i = 0; i < 16; i++) put(1, i, (s16)(100 + i), (s16)(200 + i));
    }
    void TearDown() override {
        kindVertexCounts[138] = 0;
        kindModels[138] = nullptr;
        game_currentMap = 0;
        memset(characters, 0, sizeof(Character) * 25);
    }
    void put(s32 b, s32 i, s16 s, s16 t) {
        memcpy(buffers[b] + 16 * i + 8, &s, 2);
        memcpy(buffers[b] + 16 * i + 10, &t, 2);
    }
    s16 s(s32 b, s32 i) const { s16 v; memcpy(&v, buffers[b] + 16 * i + 8, 2); return v; }
    s16 t(s32 b, s32 i) const { s16 v; memcpy(&v, buffers[b] + 16 * i + 10, 2); return v; }
};

}  // namespace

// This frame's buffer (parity 0) is written from the other one moved by the
// steps; a step is wrapped back by its limit when the first vertex's value is
// above the limit or negative.
TEST_F(VertexScroll, TheVerticesScrollFromTheOtherBufferAndWrapByTheLimit) {
    struct Case {
        const char* what;
        s16 firstS, firstT;
        s32 stepS, stepT;
        s16 sAfter, tAfter;  // of vertex 0
    } cases[] = {
        {"plain steps", 100, 200, 3, -40, 103, 160},
        {"t above the limit wraps back", 100, 0x1001, 0, -40, 100, 0x1001 - 40 - 0x1000},
        {"t negative wraps forward", 100, -5, 0, -40, 100, -5 - 40 + 0x1000},
        {"no step, no wrap", 0x1005, -5, 0, 0, 0x1005, -5},
        {"s at the limit is not above it", 0x1000, 0, 2, 0, 0x1002, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(1, 0, c.firstS, c.firstT);
        character_scrollVertexTexCoords(ch, -1, 0x1000, 0x1000, 12, c.stepS, c.stepT);
        EXPECT_EQ(s(0, 0), c.sAfter);
        EXPECT_EQ(t(0, 0), c.tAfter);
        // Vertex 5 moves by the same steps as the first.
        EXPECT_EQ(s(0, 5) - s(1, 5), c.sAfter - c.firstS);
        EXPECT_EQ(t(0, 5) - t(1, 5), c.tAfter - c.firstT);
    }
    EXPECT_EQ(t(0, 12), 0) << "only 12 vertices";
    EXPECT_EQ(s(1, 5), 105) << "the other buffer is only read";
}

// On map 48 kind 138 scrolls its vertices by -40 x the frame ticks in t
// while animation 1 plays, and leaves its tiles alone.
TEST_F(VertexScroll, KindOneThirtyEightScrollsItsVerticesOnMapFortyEight) {
    game_currentMap = 48;
    ch->drawnThisFrame = 1;
    ch->animId = 1;
    character_animateKindTextures();
    EXPECT_EQ(t(0, 3), 203 - 80);
    ch->animId = 2;
    memset(buffers[0], 0, sizeof buffers[0]);
    character_animateKindTextures();
    EXPECT_EQ(t(0, 3), 203) << "other animations copy without a step";
    game_currentMap = 47;
    memset(buffers[0], 0, sizeof buffers[0]);
    ch->animId = 1;
    character_animateKindTextures();
    EXPECT_EQ(t(0, 3), 0) << "elsewhere the vertices stay";
}
