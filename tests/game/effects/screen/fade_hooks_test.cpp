// The rows that sit with the owner camera rule: the falling, stretching
// rotating sprite and the growing sprite that fades once grown (driven by
// their sprites' own updates), and the life fades of the parameter ribbons
// and the quads, all in the widths of their fields.
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/OwnerCamera/fade_hooks.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/core/object.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/objects/quad.h"
#include "support/effect_harness.h"

namespace {

class FadeHooks : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTicks = 2;
    }
};

// Whether the instance is still in list 0 of its kind.
bool alive(ObjectHeader* o, s32 kind) {
    for (ObjectHeader* l = object_lists.heads[0][kind]; l != nullptr; l = l->next)
        if (l == o) return true;
    return false;
}

TEST_F(FadeHooks, TheFallingSpriteSpeedsUpToItsCapAndStretchesToItsHalfHeightLimit) {
    struct Case {
        const char* what;
        s16 accel, speed, y, half;
        u32 ticks;
        s16 speedAfter, yAfter, halfAfter;
    } cases[] = {
        // speed' = 1000 + 0 x 2; y -= 1000 >> 8 = 3; half 10 + 2
        {"no acceleration keeps the fall", 0, 1000, 500, 10, 2, 1000, 497, 12},
        // 4000 + 600 x 2 = 5200 > 5120: held, y -= 20
        {"past the cap", 600, 4000, 500, 10, 2, 5120, 480, 12},
        // 4920 + 100 x 2 = 5120 is not past it: 5120 >> 8 = 20
        {"at the cap; the half-height held at 25", 100, 4920, 500, 24, 2, 5120, 480, 25},
        // -300 >> 8 = -2 (arithmetic): it rises
        {"rising", -50, -200, 500, 25, 2, -300, 502, 25},
        // 16-bit: -32768 - (256 >> 8) wraps to 32767
        {"the y wraps", 0, 256, -32768, 0, 4, 256, 32767, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FallStretchSprite r;
        memset(&r, 0, sizeof r);
        r.fallAccel = c.accel;
        r.fallSpeed = c.speed;
        r.position[1] = c.y;
        r.halfHeight = c.half;
        r.update = OBJSPRITE_HOOK_FALL_STRETCH;
        ObjectHeader* o = objsprite_createRotating(&r.vertices, OBJECT_NO_OWNER, 0);
        ASSERT_NE(o, nullptr);
        game_frameTicks = c.ticks;
        objsprite_updateRotating(o, nullptr);
        FallStretchSprite* s = (FallStretchSprite*)o;
        EXPECT_EQ(s->fallSpeed, c.speedAfter);
        EXPECT_EQ(s->position[1], c.yAfter);
        EXPECT_EQ(s->halfHeight, c.halfAfter);
        EXPECT_TRUE(alive(o, OBJSPRITE_KIND_ROTATING));
        object_kill(o);
    }
}

ObjectHeader* growingSprite(s16 scale, s16 rate, s16 limit) {
    ObjSpriteExtended r;
    memset(&r, 0, sizeof r);
    r.width = r.height = scale;
    const u32 param = (u32)(u16)limit << 16 | (u16)rate;
    memcpy((u8*)&r + GROW_FADE_PARAM_OFFSET, &param, sizeof param);
    r.life = OBJSPRITE_FOREVER;
    r.prim[3] = 255;
    r.update = OBJSPRITE_HOOK_GROW_THEN_FADE;
    return objsprite_createExtended(&r.anim, 0, 0, -1, OBJECT_NO_OWNER, 0);
}

TEST_F(FadeHooks, TheGrowingSpriteGrowsInSixteenBitsAndFadesOnceHeldAtItsLimit) {
    struct Case {
        const char* what;
        s16 scale, rate, limit;
        s16 after;
        s8 fade;
    } cases[] = {
        {"grows by rate x ticks", 100, 30, 400, 160, 0},   // 100 + 30 x 2
        {"reaching the limit is not past it", 340, 30, 400, 400, 0},
        {"past it: held, fading", 350, 30, 400, 400, 70},  // 410 > 400
        {"shrinks with a negative rate", 100, -30, 400, 40, 0},
        {"16-bit growth wraps below the limit", 32000, 1000, 32700, -31536, 0},  // 34000 - 65536
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectHeader* o = growingSprite(c.scale, c.rate, c.limit);
        ASSERT_NE(o, nullptr);
        objsprite_updateExtended(o, nullptr);
        ObjSpriteExtended* s = (ObjSpriteExtended*)o;
        EXPECT_EQ(s->width, c.after);
        EXPECT_EQ(s->height, c.after);
        EXPECT_EQ(s->fade, c.fade);
        EXPECT_EQ(s->prim[3], 255);
        object_kill(o);
    }

    // Once grown the sprite's update takes 70 a frame and ends it when the
    // alpha no longer covers the step: 255, 185, 115, 45, gone.
    ObjectHeader* o = growingSprite(350, 30, 400);
    ObjSpriteExtended* s = (ObjSpriteExtended*)o;
    objsprite_updateExtended(o, nullptr);
    for (u8 alpha : {185, 115, 45}) {
        objsprite_updateExtended(o, nullptr);
        ASSERT_TRUE(alive(o, OBJSPRITE_KIND_EXTENDED));
        EXPECT_EQ(s->prim[3], alpha);
        EXPECT_EQ(s->width, 400);
    }
    objsprite_updateExtended(o, nullptr);
    EXPECT_FALSE(alive(o, OBJSPRITE_KIND_EXTENDED));
}

TEST_F(FadeHooks, TheLifeFadesOfTheRibbonsAndQuads) {
    // Ribbon fade step 2: alpha = min(8 x timer, 255) stored as a byte.
    // Quad update 4: alpha = 8 x life (byte) while life <= 31, else kept.
    struct Case {
        s16 timer;
        u8 ribbonAlpha, quadAlpha;
    } cases[] = {
        {40, 255, 77}, {32, 255, 77}, {31, 248, 248}, {1, 8, 8}, {0, 0, 0},
        {-1, 248, 248},  // -8 as a byte, the same in both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        ParticleSystem system;
        RibbonParams params;
        memset(&system, 0, sizeof system);
        memset(&params, 0, sizeof params);
        params.alpha = 77;
        system.extra = (u8*)&params;
        system.t.timer = c.timer;
        EXPECT_EQ(psys_paramHookLifeFade(&system), 1);
        EXPECT_EQ(params.alpha, c.ribbonAlpha);

        Quad q;
        memset(&q, 0, sizeof q);
        q.t.life = c.timer;
        q.t.alpha = 77;
        EXPECT_EQ(quad_updateHandlers[QUAD_UPDATE_LIFE_FADE - 1](&q), 1);
        EXPECT_EQ(q.t.alpha, c.quadAlpha);
    }

    // A ribbon with fade step 2 runs the row each frame: timer 10 gives 80.
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.extraIndex = -1;
    t.capacity = 4;
    RibbonParams p;
    memset(&p, 0, sizeof p);
    p.alpha = 200;
    ParticleSystem* r = psys_createWithParams(&t, &p, 0, 0, PSYS_FADE_STEP_LIFE, 0, 0, 0, 0, 0, 0,
                                              &ribbon_sparkRenderBlock, nullptr, OBJECT_NO_OWNER, 1);
    ASSERT_NE(r, nullptr);
    r->t.timer = 10;
    EXPECT_EQ(ribbon_move(r, 0), 1);
    EXPECT_EQ(ribbon_params(r)->alpha, 80);
}

}  // namespace
