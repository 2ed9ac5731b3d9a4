// Texture scrolls: the tile-size words written over many frames against a
// closed form of the scroll (positive and negative rates, 32-bit textures,
// mip levels, pause), the search and its limits (eight words at most, the
// heap block of an unterminated list), and the record bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/Effects/TextureScroll/texscroll.h"
#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/texture.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "gfx/gfx_dl.h"
#include "support/effect_harness.h"

namespace {

enum : s32 { TEX = 300, OTHER_TEX = 301 };
enum : u32 { TEX_ADDRESS = 0x80234000, OTHER_ADDRESS = 0x80238000, SECOND_WORD_MARK = 0x07000000 };

u32 tileSize0(u32 s, u32 t) { return (u32)G_SETTILESIZE << 24 | (s & 0xFFF) << 12 | (t & 0xFFF); }

// A list in a heap block: per use a set-texture-image of `address`, a
// set-tile, the tile size (upper-left s0, t0; lower-right sEnd, tEnd) and
// `mips - 1` further set-tile, tile-size pairs; then the end command.
struct ListBuilder {
    std::vector<DisplayListCommand> cmds;
    void use(u32 address, u32 s0, u32 t0, u32 sEnd, u32 tEnd, s32 mips = 1) {
        cmds.push_back({(u32)G_SETTIMG << 24, address});
        cmds.push_back({(u32)G_SETTILE << 24, 0});
        for (s32 m = 0; m < mips; m++) {
            if (m > 0) cmds.push_back({(u32)G_SETTILE << 24, (u32)m << 24});
            cmds.push_back({tileSize0(s0, t0), SECOND_WORD_MARK | (u32)m << 24 | sEnd << 12 | tEnd});
        }
    }
    DisplayListCommand* build(bool end = true) {
        if (end) cmds.push_back({(u32)G_ENDDL << 24, 0});
        auto* dl = (DisplayListCommand*)heap_alloc((u32)(cmds.size() * 8), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        memcpy(dl, cmds.data(), cmds.size() * 8);
        return dl;
    }
};

// Positive modulo: the wrapped quarter-texel position.
s32 wrap(s32 v, s32 span) { return ((v % span) + span) % span; }

class TextureScrolls : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        texscroll_reset();
        game_paused = 0;
        texture_address[TEX] = TEX_ADDRESS;
        texture_address[OTHER_TEX] = OTHER_ADDRESS;
        memset(level_sceneSets, 0, sizeof level_sceneSets);
    }
    void TearDown() override {
        texture_address[TEX] = 0;
        texture_address[OTHER_TEX] = 0;
        memset(level_sceneSets, 0, sizeof level_sceneSets);
        game_paused = 0;
    }
};

TEST_F(TextureScrolls, TheWrittenCornerFollowsTheRatesAndWrapsInBothDirections) {
    // 32 texels wide (lower-right s 124: span 126), 16 high (60: span 62).
    // With 2 ticks a frame, rate s 8 moves the corner 2 quarter texels a
    // frame and wraps after 63 frames; rate t -4 moves it back 1 a frame and
    // wraps below 0 into the top of its range.
    struct Case {
        const char* what;
        s32 is32;
        s32 rateS, rateT;
        s32 spanS, spanT;
        s32 perFrameS, perFrameT;
    } cases[] = {
        {"16-bit, forward and back", 0, 8, -4, 126, 62, 2, -1},
        {"32-bit: the spans double", 1, 8, -4, 252, 124, 2, -1},
        {"fast negative s", 0, -128, 0, 126, 62, -32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        texscroll_reset();
        ListBuilder b;
        b.use(TEX_ADDRESS, 0, 0, 124, 60);
        DisplayListCommand* dl = b.build();
        TextureScroll* r = texscroll_addForTextureUnpaused(dl, TEX, c.is32, TEXSCROLL_ALL_USES, 0, c.rateS, c.rateT);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->spanS, c.spanS);
        EXPECT_EQ(r->spanT, c.spanT);
        for (s32 k = 0; k < 300; k++) {
            texscroll_update(nullptr, nullptr);
            u32 s = (u32)wrap(2 + c.perFrameS * k, c.spanS), t = (u32)wrap(2 + c.perFrameT * k, c.spanT);
            ASSERT_EQ(dl[2].w0, tileSize0(s, t)) << "frame " << k;
            ASSERT_EQ(dl[2].w1, SECOND_WORD_MARK | 124u << 12 | 60u);
        }
    }
}

TEST_F(TextureScrolls, MipLevelsHalveAndOnlyEightWordsAreEverWritten) {
    ListBuilder b;
    b.use(OTHER_ADDRESS, 0, 0, 60, 60, 1);   // another texture first: not touched
    b.use(TEX_ADDRESS, 100, 40, 252, 124, 3);
    b.use(TEX_ADDRESS, 0, 0, 60, 60, 9);     // nine tile sizes at one use
    DisplayListCommand* dl = b.build();
    std::vector<DisplayListCommand> before(dl, dl + b.cmds.size());
    TextureScroll* r = texscroll_addForTextureUnpaused(dl, TEX, 0, TEXSCROLL_ALL_USES, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->levels, 9);
    texscroll_update(nullptr, nullptr);
    // First use at command 5: corner (100, 40) -> origin 800, 320 -> written
    // (102, 42), then halved twice.
    EXPECT_EQ(dl[5].w0, tileSize0(102, 42));
    EXPECT_EQ(dl[7].w0, tileSize0(51, 21));
    EXPECT_EQ(dl[9].w0, tileSize0(25, 10));
    // The second use (from command 12) shares the record: its nine words are
    // the record's first eight, the ninth command is left as it was.
    const u32 expect[8] = {tileSize0(102, 42), tileSize0(51, 21), tileSize0(25, 10), tileSize0(12, 5),
                           tileSize0(6, 2),    tileSize0(3, 1),   tileSize0(1, 0),   tileSize0(0, 0)};
    for (s32 i = 0; i < 8; i++) EXPECT_EQ(dl[12 + 2 * i].w0, expect[i]) << i;
    EXPECT_EQ(dl[12 + 16].w0, before[12 + 16].w0);
    EXPECT_EQ(dl[2].w0, before[2].w0);
}

TEST_F(TextureScrolls, WhilePausedTheWordsAreWrittenButNothingMoves) {
    ListBuilder b;
    b.use(TEX_ADDRESS, 0, 0, 124, 60);
    DisplayListCommand* dl = b.build();
    ASSERT_NE(texscroll_addForTextureUnpaused(dl, TEX, 0, 0, 0, 8, 8), nullptr);
    texscroll_update(nullptr, nullptr);
    game_paused = 1;
    EXPECT_EQ(texscroll_addForTextureUnpaused(dl, TEX, 0, 0, 1, 8, 8), nullptr);  // refused while paused
    dl[2].w0 = 0;
    texscroll_update(nullptr, nullptr);
    texscroll_update(nullptr, nullptr);
    EXPECT_EQ(dl[2].w0, tileSize0(4, 4));
    game_paused = 0;
    texscroll_update(nullptr, nullptr);
    texscroll_update(nullptr, nullptr);
    EXPECT_EQ(dl[2].w0, tileSize0(6, 6));
}

TEST_F(TextureScrolls, TheSearchStopsAtTheEndOfTheBlockThatHoldsAnUnterminatedList) {
    ListBuilder b;
    b.use(OTHER_ADDRESS, 0, 0, 60, 60);
    b.cmds.push_back({(u32)G_SETTIMG << 24, TEX_ADDRESS});   // its tile size would lie past the block
    DisplayListCommand* dl = b.build(false);
    // The block ends after the second set-texture-image: heap headers follow.
    s32 count = 0;
    EXPECT_EQ(dl_findTileSizeForTexture(dl, TEX, 0, &count), -1);
    EXPECT_EQ(dl_findTileSizeForTexture(dl, OTHER_TEX, 0, &count), 2);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(dl_findTileSizeForTexture(dl, OTHER_TEX, 1, &count), -1);
    EXPECT_EQ(dl_findTileSizeForTexture(dl, 0, 1, &count), -1);   // any texture: the second has no tile size
    EXPECT_EQ(dl_findTileSizeForTexture(nullptr, TEX, 0, &count), -1);
}

TEST_F(TextureScrolls, LevelListsGetOneRecordPerUseAndTheirSlotsArePatched) {
    ListBuilder a, b;
    a.use(TEX_ADDRESS, 0, 0, 60, 60);
    a.use(TEX_ADDRESS, 0, 0, 60, 60, 2);
    b.use(TEX_ADDRESS, 0, 0, 60, 60);
    level_sceneSets[0].displayList = a.build();
    level_sceneSets[1].displayList = b.build();
    TextureScroll* lastA = (TextureScroll*)(uintptr_t)texscroll_addForTexture(0, TEX, 0, -1, 0, 8, 0);
    TextureScroll* lastB = (TextureScroll*)(uintptr_t)texscroll_addForTexture(1, TEX, 0, -1, 1, 8, 0);
    ASSERT_NE(lastA, nullptr);
    ASSERT_NE(lastB, nullptr);
    s32 records = 0;
    for (TextureScroll* r = texscroll_head; r != nullptr; r = r->next) records++;
    EXPECT_EQ(records, 3);
    EXPECT_EQ(texscroll_head->slotsA[0], 2);
    EXPECT_EQ(texscroll_head->slotsA[1], TEXSCROLL_SLOT_EMPTY);
    EXPECT_EQ(lastA->slotsA[0], 5);
    EXPECT_EQ(lastA->countsA[0], 2);
    EXPECT_EQ(lastA->levels, 2);
    EXPECT_EQ(lastB->slotsB[0], 2);
    EXPECT_EQ(lastB->slotsA[0], TEXSCROLL_SLOT_EMPTY);
    // Nothing found: no record and null; a missing level list: null.
    EXPECT_EQ(texscroll_addForTexture(0, OTHER_TEX, 0, -1, 0, 8, 0), 0);
    EXPECT_EQ(texscroll_addForTexture(2, TEX, 0, -1, 0, 8, 0), 0);
    for (s32 f = 0; f < 3; f++) texscroll_update(level_sceneSets[0].displayList, level_sceneSets[1].displayList);
    const DisplayListCommand* dlA = level_sceneSets[0].displayList;
    EXPECT_EQ(dlA[2].w0, tileSize0(6, 2));
    EXPECT_EQ(dlA[5].w0, tileSize0(6, 2));
    EXPECT_EQ(dlA[7].w0, tileSize0(3, 1));
    EXPECT_EQ(level_sceneSets[1].displayList[2].w0, tileSize0(6, 2));
}

TEST_F(TextureScrolls, ForcedRecordsAutomaticIdsAndRepeatedUses) {
    ListBuilder b;
    b.use(TEX_ADDRESS, 0, 0, 60, 60);
    b.use(TEX_ADDRESS, 0, 0, 60, 60);
    DisplayListCommand* dl = b.build();
    // Twice with forceNew: each call makes a record for its first use; the
    // later uses of the second call join the oldest record of the id.
    TextureScroll* first = texscroll_addForTextureUnpaused(dl, TEX, 0, -1, 1, 8, 0);
    TextureScroll* second = texscroll_addForTextureUnpaused(dl, TEX, 0, -1, 1, 8, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, texscroll_head);   // its last use went to the oldest record
    EXPECT_NE(texscroll_head->next, nullptr);
    s32 uses = 0;
    for (TextureScrollUse* u = texscroll_head->uses; u != nullptr; u = u->nextUse) uses++;
    EXPECT_EQ(uses, 2);   // the repeated (dl, index) pair was not added again
    // Texture 0 takes the automatic id, which the call then uses up.
    EXPECT_EQ(texscroll_autoId, TEXSCROLL_FIRST_AUTO_ID);
    TextureScroll* any = texscroll_addForTextureUnpaused(dl, 0, 0, 1, 0, 0, 8);
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->id, TEXSCROLL_FIRST_AUTO_ID);
    EXPECT_EQ(texscroll_autoId, TEXSCROLL_FIRST_AUTO_ID - 1);
    EXPECT_EQ(any->uses->index, 5);
    texscroll_setRates(nullptr, 1, 1);   // ignored
    texscroll_reset();
    EXPECT_EQ(texscroll_head, nullptr);
    EXPECT_EQ(texscroll_useHead, nullptr);
}

}  // namespace
