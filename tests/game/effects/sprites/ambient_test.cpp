// Ambient effects: the depth colour, the ambient tasks' timers and spawns,
// flickering and glow sprites.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Effects/Ambient/ambient.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/particle.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"

namespace {

s32 countKind(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

struct AmbientWorld {
    float savedTime = game_frameTime;
    AmbientWorld() {
        fx_resetWorld();
        game_frameTime = 1.0f;
    }
    ~AmbientWorld() { game_frameTime = savedTime; }
};

TEST(Ambient, ColourByDepthFollowsItsFormulaOnEitherSideOfTheBreak) {
    const float heights[] = {1.0f, 0.0f, -100.0f, -1000.0f, -1463.19f, -1463.2023f, -2000.0f, -6000.0f};
    for (float h : heights) {
        double r, g, b;
        if (h > 0.0f) {
            r = g = b = 255.0;
        } else if (h <= -1463.2023f) {
            double t = -((double)h + 1463.2023) * 0.00050753274;
            r = 172.0 - 50.0 * t, g = 142.0 - 42.0 * t, b = 82.0 + t;
        } else {
            double t = -(double)h * 0.0006834325;
            r = 255.0 - 83.0 * t, g = 255.0 - 113.0 * t, b = 255.0 - 173.0 * t;
        }
        float fr, fg, fb;
        fxutil_colourByDepth(&fr, &fg, &fb, h);
        EXPECT_NEAR(fr, r, 0.01) << h;
        EXPECT_NEAR(fg, g, 0.01) << h;
        EXPECT_NEAR(fb, b, 0.01) << h;
    }
    // Just above the break the colour meets the deep branch's (172, 142, 82).
    float r, g, b;
    fxutil_colourByDepth(&r, &g, &b, -1463.2f);
    EXPECT_NEAR(r, 172.0f, 0.1f);
    EXPECT_NEAR(g, 142.0f, 0.1f);
    EXPECT_NEAR(b, 82.0f, 0.1f);
}

TEST(Ambient, SparkShowerTaskRunsForItsDurationAndSpendsItsCredit) {
    AmbientWorld w;
    const float at[3] = {10.0f, 20.0f, 30.0f};
    fxutil_startSparkShower(at, 40, 0, 1, 7, 1);
    TimedTask* task = (TimedTask*)object_lists.heads[1][TASK_OBJECT_KIND];
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->timer, 40);
    EXPECT_EQ(task->updateIndex, SHOWER_TASK_UPDATE);
    EXPECT_EQ(task->expiryIndex, -1);
    EXPECT_EQ(task->flags & TASK_FLAG_COUNTDOWN, TASK_FLAG_COUNTDOWN);
    ShowerTaskData* d = (ShowerTaskData*)task->data;
    EXPECT_EQ(d->point.y, 20.0f);
    EXPECT_EQ(d->variant, 1);
    // A credit of 0.5 x 0.121 + 0.136 a unit of time: ten units give one particle.
    game_frameTime = 10.0f;
    fx_random_floats({0.5f});
    fx_random_ints({0, 0, 1, 0, 10, 5, 2});
    shower_update(task);
    EXPECT_NEAR(d->credit, 0.965f, 1e-4f);
    ASSERT_EQ(countKind(PARTICLE_KIND), 1);
    const Particle* p = (const Particle*)object_lists.heads[1][PARTICLE_KIND];
    EXPECT_EQ(p->head.ownerTag, 7);
    EXPECT_EQ(p->t.life, 115);
    EXPECT_EQ(p->t.alpha, 210);
    EXPECT_EQ(p->t.colour1[0], 158);  // variant colour row 2
    EXPECT_EQ(p->t.colour2[0], 213);
    EXPECT_EQ(p->t.flags & 0xC0u, 0x80u);
    EXPECT_EQ(fx_random_order(), "frrfffrrrrfr");
}

TEST(Ambient, FlickerDiscRearmsItsTimerAndGrowsAFlicker) {
    AmbientWorld w;
    TimedTask* task = task_create(0, FLICKER_DISC_TASK_EXPIRY, -1, -1, TASK_FLAG_COUNTDOWN, 0,
                                  sizeof(FlickerDiscTaskData), 255, 0);
    ASSERT_NE(task, nullptr);
    FlickerDiscTaskData* d = (FlickerDiscTaskData*)task->data;
    d->centreX = 100.0f, d->centreZ = -50.0f, d->radius = 0.0f, d->y = 5.0f;
    // Draws: angle, distance, life, two sizes, sprite, image flags, the timer.
    fx_random_ints({0, 20, 1, 0, 10});
    fx_random_floats({0.0f, 0.0f, 0.0f});
    flickerDisc_expire(task);
    EXPECT_EQ(task->timer, 35);
    ASSERT_EQ(countKind(FXSPRITE_KIND), 1);
    FxSprite* s = (FxSprite*)object_lists.heads[0][FXSPRITE_KIND];
    EXPECT_EQ(s->t.spriteId, 19);
    EXPECT_EQ(s->t.life, 120);
    EXPECT_EQ(s->t.position.x, 100.0f);
    EXPECT_EQ(s->t.position.y, 5.0f);
    EXPECT_EQ(s->t.halfWidth, 0.0f);
    EXPECT_EQ(s->secondHandler, FLICKER_SECOND_GROW);
    EXPECT_EQ(s->expiryHandler, FLICKER_EXPIRY_PUFF);
    EXPECT_EQ(s->vertexBuilder, FLICKER_BUILDER_UPRIGHT);
    const FlickerExtra* x = (const FlickerExtra*)s->extra;
    EXPECT_FLOAT_EQ(x->widthTarget, (22.6f + 13.786f) * 0.5f);
    EXPECT_EQ(x->endHandler, FLICKER_SECOND_SHRINK);
    // It grows toward its targets and then starts to flicker.
    for (s32 i = 0; i < 8 && s->secondHandler == FLICKER_SECOND_GROW; i++) flicker_grow(s);
    EXPECT_EQ(s->secondHandler, FLICKER_SECOND_FLICKER);
    EXPECT_GT(s->t.halfWidth, 0.95f * x->widthTarget);
    // Near the end of its life the end handler takes over for 300 ticks, untimed.
    s->t.life = 4;
    flicker_update(s);
    EXPECT_EQ(s->secondHandler, FLICKER_SECOND_SHRINK);
    EXPECT_EQ(s->t.life, 300);
    EXPECT_EQ(s->t.flags & FXSPRITE_TIMED, 0u);
}

TEST(Ambient, FarFlickersAndGlowShowersWaitForThePlayer) {
    AmbientWorld w;
    alignas(8) static u8 record[PLAYER_RECORD_SIZE];
    u8* savedRecords = playerRecords;
    playerRecords = record;
    Player* pl = player_get(0);
    // Within 1581 units of the origin the ring keeps only its credit's fraction.
    pl->eye[0] = 100.0f, pl->eye[2] = 100.0f;
    TimedTask* ring = task_create(0, -1, FLICKER_RING_TASK_UPDATE, -1, 0, 0, 4, 255, 0);
    *(float*)ring->data = 2.5f;
    fx_random_floats({0.0f});
    flickerRing_update(ring);
    EXPECT_FLOAT_EQ(*(float*)ring->data, 0.5f);
    EXPECT_EQ(countKind(FXSPRITE_KIND), 0);
    // The glow shower spawns nothing while the player looks away from all five directions.
    TimedTask* shower = task_create(0, -1, GLOW_SHOWER_TASK_UPDATE, -1, 0, 0, sizeof(GlowShowerTaskData), 255, 0);
    fxutil_glowShowerTask = shower;
    fxutil_setWeatherLevel(255);
    fxutil_setWeatherLevel(256);  // ignored
    GlowShowerTaskData* d = (GlowShowerTaskData*)shower->data;
    EXPECT_FLOAT_EQ(d->rate, 1.0f);
    pl->viewYaw = 0.0f;  // after the half turn: looking along pi
    d->credit = 0.9f;
    game_frameTime = 5.0f;  // credit 1.3: one pass, angle 0.2 + 0.6 x 0.9 = 0.74
    fx_random_ints({0});
    fx_random_floats({0.9f});
    glowShower_update(shower);
    EXPECT_EQ(countKind(FXSPRITE_KIND), 0);
    EXPECT_NEAR(d->credit, 0.3f, 1e-5f);
    // The angle 3.4 lies within pi / 8 of pi: a burst of 15 + 5 glow sprites.
    d->credit = 1.5f;
    game_frameTime = 0.0f;
    fx_random_ints({3, 5});
    fx_random_floats({0.0f});
    glowShower_update(shower);
    EXPECT_EQ(countKind(FXSPRITE_KIND), 20);
    fxutil_glowShowerTask = nullptr;
    playerRecords = savedRecords;
}

TEST(Ambient, GlowSpritesFallNoFasterThanTheirMinimumAndSwingOnlyFalling) {
    AmbientWorld w;
    GlowSpriteParams g;
    memset(&g, 0, sizeof g);
    g.velocity = {0.0f, 4.0f, 0.0f};
    g.drag = 0.5f;
    g.gravity = -3.0f;
    g.life = 100;
    g.halfWidth = g.halfHeight = 5.0f;
    g.minFallSpeed = -2.0f;
    fx_random_floats({0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.25f, 1.0f, 1.0f});
    FxSprite* s = burst_glowSpriteAt(&g, 255, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->t.spriteId, 87);
    EXPECT_EQ(s->updateHandler, GLOW_UPDATE_MOVE);
    EXPECT_EQ(s->secondHandler, GLOW_SECOND_MOVE);
    const GlowExtra* x = (const GlowExtra*)s->extra;
    EXPECT_FLOAT_EQ(x->swingAngle, 90.0f);
    // Rising: vy 4 - 3 = 1, halved once a tick; no swing yet.
    glow_move(s);
    EXPECT_FLOAT_EQ(x->velocity.y, 0.25f);
    EXPECT_EQ(x->swing, 0.0f);
    // Falling: the speed is held at the minimum, and the swing grows.
    glow_move(s);
    glow_move(s);
    EXPECT_FLOAT_EQ(x->velocity.y, -2.0f);
    EXPECT_GT(x->swing, 0.0f);
}

}  // namespace
