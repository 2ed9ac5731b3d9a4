// An ageing particle lives while its life is 0 or more; its fade and growth
// start below their start values, not at them.
#include <gtest/gtest.h>

#include <cstring>

#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/core/objsprite.h"
#include "game/levels/placement_spawn.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "support/effect_harness.h"

namespace {

// Called anew for each case, so no light or placement list carries over; `ticks` is what one
// update takes off the life.
void freshWorld(u32 ticks) {
    fx_resetWorld();
    game_frameTime = 1.0f;
    game_frameTicks = ticks;
    game_frameParity = 0;
    lighting_state.lightList = nullptr;
    placementList15 = placementList24 = nullptr;
    lighting_lastSet.count = 0;
}

Particle* ageing(s16 life, u32 flags) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    // Row 0 of the hook table is filled, so a zeroed behaviour hook would name a real row.
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    t.alpha = 200;
    t.sizeX = t.sizeY = 10.0f;
    t.flags = PARTICLE_AGES | flags;
    t.life = life;
    return particle_spawnUnowned(&t, 0, 28);
}

TEST(ParticleLife, ALifeOfExactlyZeroStillLives) {
    struct Case {
        s16 life;
        u32 ticks;
        // Updates survived: 4 by 2 goes 2, 0, -2, so two; 3 by 2 goes 1, -1, so one; 0 by 1 dies
        // at once.
        s32 framesAlive;
    } cases[] = {{4, 2, 2}, {5, 2, 2}, {3, 2, 1}, {0, 1, 0}, {1, 1, 1}};
    for (const Case& c : cases) {
        freshWorld(c.ticks);
        Particle* p = ageing(c.life, 0);
        ASSERT_NE(p, nullptr);
        s32 alive = 0;
        // The limit of 10 ends the loop if the particle never dies; the longest case needs three
        // updates.
        for (s32 f = 0; f < 10 && p->head.kind != OBJECT_KIND_KILLED; f++) {
            particle_update(&p->head, nullptr);
            if (p->head.kind != OBJECT_KIND_KILLED) alive++;
        }
        EXPECT_EQ(alive, c.framesAlive) << c.life << " by " << c.ticks;
    }
}

// One frame of 2 ticks from the life given; fade start 10 at rate 20, growth
// start 10 adding 0.5 a tick.
TEST(ParticleLife, FadeAndGrowthStartBelowTheirStarts) {
    // Life falls before fade and growth test it: 12 becomes 10, not below the start, so nothing
    // changes; 11 becomes 9, giving alpha 9 x 20 = 180 and size 10 + 2 x 0.5 = 11.
    struct Case {
        s16 life;
        u8 alpha;
        float size;
    } cases[] = {{12, 255, 10.0f}, {11, 180, 11.0f}, {13, 255, 10.0f}, {6, 80, 11.0f}};
    for (const Case& c : cases) {
        freshWorld(2);
        Particle* p = ageing(c.life, PARTICLE_FADES | PARTICLE_GROWS);
        p->t.alpha = 255;
        p->t.fadeStart = 10, p->t.fadeRate = 20;
        p->t.growStart = 10, p->t.growFactor = 0.5f;
        particle_update(&p->head, nullptr);
        EXPECT_EQ(p->t.alpha, c.alpha) << c.life;
        EXPECT_EQ(p->t.sizeX, c.size) << c.life;
    }
}

}  // namespace
