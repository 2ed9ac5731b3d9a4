// The flat effect: its vertices and colour over a life as golden words, the
// three modes, the draw-begin texture cycle and heap refusal.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "effect_fakes.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/levels/scenery.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

namespace {

class FlatEffects : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameParity = 0;
        memset(scenery_origin, 0, sizeof scenery_origin);
    }
    static FlatEffect* only() { return (FlatEffect*)object_lists.heads[0][FLATFX_KIND]; }
    // The corners x, y, z of the current parity as drawn.
    static std::vector<s16> corners(const FlatEffect* e) {
        std::vector<s16> v;
        for (const FlatVertex& c : e->vertices[game_frameParity]) v.insert(v.end(), {c.x, c.y, c.z});
        return v;
    }
    DisplayListCommand list[16];
};

TEST_F(FlatEffects, AFlatSquareGrowsFadesAndEndsOverItsLife) {
    flatfx_create(FLATFX_FLAT, 100, 20, -50, 4, 8, 7, 255, 0);
    FlatEffect* e = only();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::vector<s16>(scenery_origin, scenery_origin + 3), (std::vector<s16>{100, 20, -50}));
    EXPECT_EQ(e->mode, FLATFX_MODE_FLAT);
    EXPECT_EQ(e->extra, 7);
    for (s32 p = 0; p < 2; p++) {
        const s16 st[4][2] = {{0x2000, 0x2000}, {0x2800, 0x2000}, {0x2800, 0x2800}, {0x2000, 0x2800}};
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(e->vertices[p][i].s, st[i][0]);
            EXPECT_EQ(e->vertices[p][i].t, st[i][1]);
            EXPECT_EQ(e->vertices[p][i].y, 20);
        }
    }
    // Per frame: life and half size before the draw, the colour word, the growth after it.
    // fadeStart = 8 x 3 / 4 = 6; alpha = life x 255 / 6 below it; below life 4 the growth
    // becomes 4 x 14 / 15 = 3.
    struct Frame {
        u8 life;
        s16 half;
        u32 colour;
        s16 growthAfter;
    } frames[] = {{8, 1, 0xFFFFFFFF, 4}, {6, 9, 0xFFFFFFFF, 4}, {4, 17, 0xFFFFFFAA, 4}, {2, 25, 0xFFFFFF55, 3}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.life);
        EXPECT_EQ(e->life, f.life);
        EXPECT_EQ(e->halfSize, f.half);
        DisplayListCommand* end = flatfx_draw(list, &e->head, 0);
        char vtx[32];
        snprintf(vtx, sizeof vtx, "VTX 4 at %08X", (unsigned)(uintptr_t)e->vertices[0]);
        char prim[32];
        snprintf(prim, sizeof prim, "PRIM %08X", (unsigned)f.colour);
        EXPECT_EQ(dl_read_effect(list, end),
                  (std::vector<std::string>{"PIPESYNC", prim, vtx, "TRI1 0 1 2", "TRI1 0 2 3"}));
        s16 s = f.half;
        EXPECT_EQ(corners(e), (std::vector<s16>{(s16)(100 - s), 20, (s16)(-50 - s), (s16)(100 + s), 20, (s16)(-50 - s),
                                                (s16)(100 + s), 20, (s16)(-50 + s), (s16)(100 - s), 20, (s16)(-50 + s)}));
        EXPECT_EQ(e->growth, f.growthAfter);
        flatfx_update(&e->head, nullptr);
    }
    // Life 2 less 2 ticks is below 1: killed, the last growth of 3 applied.
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(e->halfSize, 31);
}

TEST_F(FlatEffects, SlowGrowthNeverDropsBelowOneAndAShrinkingSquareGrowsAgain) {
    const struct {
        s16 growth, after;
    } cases[] = {{2, 1}, {-5, 1}, {30, 28}, {1, 1}};
    for (auto c : cases) {
        flatfx_create(FLATFX_FLAT, 0, 0, 0, c.growth, 10, 0, 255, 0);
        FlatEffect* e = only();
        e->life = 4;  // under half of 10
        flatfx_draw(list, &e->head, 0);
        EXPECT_EQ(e->growth, c.after) << c.growth;
    }
}

TEST_F(FlatEffects, UprightAndTurnedSquaresPlaceTheirCorners) {
    flatfx_create(0, 10, 100, 20, 0, 30, 0, 255, 1);  // facing angle 0: normal (0, -127)
    FlatEffect* up = (FlatEffect*)object_lists.heads[1][FLATFX_KIND];
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->mode, FLATFX_MODE_UPRIGHT);
    EXPECT_EQ(up->normalX, 0);
    EXPECT_EQ(up->normalZ, -127);
    up->halfSize = 5;
    flatfx_draw(list, &up->head, 0);
    // a = 0, b = -127 x 5 / 127 = -5.
    EXPECT_EQ(corners(up), (std::vector<s16>{15, 105, 20, 5, 105, 20, 5, 95, 20, 15, 95, 20}));

    flatfx_createTurned(64, 0, 10, 100, 20, 0, 30, 0, 255, 0);  // a quarter turn about x
    FlatEffect* t = only();
    EXPECT_EQ(t->mode, FLATFX_MODE_TURNED);
    t->halfSize = 5;
    game_frameParity = 1;
    flatfx_draw(list, &t->head, 0);
    // (-s, s, 0) turned about x by a quarter: (-s, 0, s); and so on.
    EXPECT_EQ(corners(t), (std::vector<s16>{5, 100, 25, 15, 100, 25, 15, 100, 15, 5, 100, 15}));
}

TEST_F(FlatEffects, DrawBeginStepsTheSharedTextureOncePerCallAndSetsTheOtherModes) {
    flatfx_textureOffset = 0;
    memset(&dl_cache, 0, sizeof dl_cache);
    sprite_paletteMode = 0;
    DisplayListCommand* end = flatfx_drawBegin(list, FLATFX_KIND, 0, 0);
    EXPECT_EQ(dl_read_effect(list, end), std::vector<std::string>{"OTHERMODE 082CAF 00504350"});
    EXPECT_EQ(flatfx_textureOffset, 128);
    for (s32 i = 0; i < 9; i++) flatfx_drawBegin(list, FLATFX_KIND, 0, i & 3);
    EXPECT_EQ(flatfx_textureOffset, 0);  // ten steps wrap
}

TEST_F(FlatEffects, LifeZeroDrawsNothingAndDiesAtOnce) {
    flatfx_create(FLATFX_FLAT, 0, 0, 0, 1, 0, 0, 255, 0);
    FlatEffect* e = only();
    EXPECT_EQ(flatfx_draw(list, &e->head, 0), list);
    flatfx_update(&e->head, nullptr);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(FlatEffects, HeapRefusalMakesNothing) {
    heap_largestSize = 0;
    flatfx_create(FLATFX_FLAT, 0, 0, 0, 1, 10, 0, 255, 0);
    flatfx_createTurned(1, 2, 0, 0, 0, 1, 10, 0, 255, 0);
    EXPECT_EQ(only(), nullptr);
    EXPECT_TRUE(fx_calls.empty());
}

}  // namespace
