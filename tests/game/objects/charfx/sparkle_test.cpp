// Sparkle fountains: the life and steps of a sparkle by its speed, and the
// course of a variant-1 sparkle.
#include <gtest/gtest.h>

#include "game/core/objsprite.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/sparkle_fountain.h"
#include "support/effect_harness.h"

namespace {

const SpriteInfo SPARKLE = {0, 1, 0, 16, 16, 0, 2};

class SparkleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        sparkle_image = &SPARKLE;
        game_frameTime = 1.0f;
        game_frameTicks = 1;
    }
    void TearDown() override { sparkle_image = nullptr; }

    TimedTask* fountain(s32 update, u16 speed, u16 size) {
        TimedTask* t = task_createSimple(100, -1, update, TASK_FLAG_COUNTDOWN, 0, sizeof(FountainTaskData), 255, 0);
        FountainTaskData* d = (FountainTaskData*)t->data;
        memset(d, 0, sizeof *d);
        d->centre[0] = 1000.0f, d->centre[1] = 0.0f, d->centre[2] = 0.0f;
        d->radius = 64.0f;
        d->rate = 1.5f;   // one sparkle, half a one owed
        d->speedMin = speed, d->sizeMin = size;
        return t;
    }
    static ObjSpriteExtended* sparkle() { return (ObjSpriteExtended*)object_lists.heads[0][OBJSPRITE_KIND_EXTENDED]; }
};

// T = (256 / speed) x 1 frame; a speed of 129 to 256 gives T = 1, so Q and H
// are 0 and every step divided by them is 0; past 256 (or 0) T is 0.
TEST_F(SparkleTest, SpeedSetsLifeAndSteps) {
    struct Row {
        u16 speed;
        s16 life;
        s16 fadeInStep, growStep, fadeOutStep, shrinkStep;
    } rows[] = {
        // T = 256/129 = 1: fade in 255/(1-1), grow 40/(1-0), fade out 255/0, shrink 40/0
        {129, 1, 0, 40, 0, 0},
        {200, 1, 0, 40, 0, 0},
        {256, 1, 0, 40, 0, 0},
        {257, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        // T = 16, Q = 4, H = 8: 255/4, 40/8, 255/4, 40/8
        {16, 16, 63, 5, 63, 5},
    };
    for (const Row& r : rows) {
        SetUp();
        TimedTask* t = fountain(FOUNTAIN_UPDATE_B, r.speed, 40);
        fountain_updateB(t);
        ObjSpriteExtended* s = sparkle();
        ASSERT_NE(s, nullptr) << r.speed;
        EXPECT_EQ(s->header.next, nullptr) << "one sparkle for 1.5 owed";
        EXPECT_FLOAT_EQ(((FountainTaskData*)t->data)->accumulator, 0.5f);
        const SparkleDataB* e = (const SparkleDataB*)((u8*)s + sizeof(ObjSpriteExtended));
        EXPECT_EQ(s->life, r.life) << r.speed;
        EXPECT_EQ(e->fadeInStep, r.fadeInStep) << r.speed;
        EXPECT_EQ(e->growStep, r.growStep) << r.speed;
        EXPECT_EQ(e->fadeOutStep, r.fadeOutStep) << r.speed;
        EXPECT_EQ(e->shrinkStep, r.shrinkStep) << r.speed;
        EXPECT_EQ(s->update, SPARKLE_HOOK_B);
    }
}

// Variant 1 (T = 16, H = 8): the sparkle grows and flies out until half
// life, then stays at the point while it shrinks to 0 at death. The sprite
// lowers its life before the hook runs, so the first hook sees T - 1 and the
// climb stops one step (5 in size, 8 in x) short of S and of the point.
TEST_F(SparkleTest, FlyingSparkleArrivesAtHalfLife) {
    TimedTask* t = fountain(FOUNTAIN_UPDATE_A, 16, 40);
    // Yaw 64 (+x), pitch 0, the full radius: the point is the centre + 64 in x.
    fx_random_ints({64, 0});
    fx_random_floats({1.0f});
    fountain_updateA(t);
    ObjSpriteExtended* s = sparkle();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pos[0], 1000);
    s16 halfX = 0, halfWidth = 0;
    for (s32 life = 15; life >= 0; life--) {
        s->life = (s16)life;
        sparkle_hookA(&s->header);
        if (life == 8) halfX = s->pos[0], halfWidth = s->width;
    }
    EXPECT_EQ(halfX, 1064 - 8);
    EXPECT_EQ(halfWidth, 40 - 5);
    EXPECT_EQ(s->pos[0], halfX);
    EXPECT_EQ(s->width, 0);
}

}  // namespace

namespace {

// Variant 3 (T = 16, H = 8): below half life the sparkle swells, is tinted
// and drops (once), and hook 19 runs it from then on.
TEST_F(SparkleTest, SwellingSparkleTurnsAtHalfLife) {
    TimedTask* t = fountain(FOUNTAIN_UPDATE_C, 16, 40);
    FountainTaskData* d = (FountainTaskData*)t->data;
    d->swellMin = 3;
    fx_random_ints({0, 0, 0, 0, 0, 0, 0, 20});  // a, b, mirrors, speed, size, swell, gravity 80 + 20
    fountain_updateC(t);
    ObjSpriteExtended* s = sparkle();
    ASSERT_NE(s, nullptr);
    s->life = 8;
    sparkle_hookC(&s->header);
    EXPECT_EQ(s->update, SPARKLE_HOOK_C) << "not yet below half life";
    s->life = 7;
    const s16 width = s->width;
    sparkle_hookC(&s->header);
    EXPECT_EQ(s->update, SPARKLE_HOOK_D);
    EXPECT_EQ(s->width, width + 3);
    EXPECT_EQ(s->accY, 100);
    EXPECT_EQ(s->env[0], 7 * (255 / 8));
    EXPECT_EQ(s->textureWord, 0x520003u);
    EXPECT_EQ(s->flags & 0x101, 0x101);
    s->life = 6;
    s->accY = 0;
    sparkle_hookD(&s->header);
    EXPECT_EQ(s->accY, 0) << "the drop starts once";
    EXPECT_EQ(s->env[0], 6 * (255 / 8));
}

}  // namespace
