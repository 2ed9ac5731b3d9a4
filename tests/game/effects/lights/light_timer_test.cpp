// A timed light effect lives while its timer is 0 or more: the frame that
// takes it exactly to 0 keeps it, the next one ends it.
#include <gtest/gtest.h>

#include "game/Effects/Light/light.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/lighting.h"
#include "light_fakes.h"
#include "support/effect_harness.h"

namespace {

TEST(LightTimer, ATimerReachingExactlyZeroKeepsTheLightOneMoreFrame) {
    struct Case {
        s32 timer;
        u32 ticks;
        s32 framesAlive;  // updates it survives
    } cases[] = {{4, 2, 2}, {5, 2, 2}, {3, 2, 1}, {0, 1, 0}, {1, 1, 1}, {6, 3, 2}};
    for (const Case& c : cases) {
        fx_resetWorld();
        light_fakes_reset();
        game_frameTicks = c.ticks;
        game_frameTime = 1.0f;
        Light* light = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 0);
        ASSERT_NE(light, nullptr);
        LightEffect* e = light_createEffectFromArgs(light, LIGHT_FX_TIMED, -1, c.timer, 3, 0, 255, 1);
        ASSERT_NE(e, nullptr);
        s32 alive = 0;
        for (s32 f = 0; f < 10 && e->head.kind != OBJECT_KIND_KILLED; f++) {
            light_update(&e->head, nullptr);
            if (e->head.kind != OBJECT_KIND_KILLED) alive++;
        }
        EXPECT_EQ(alive, c.framesAlive) << c.timer << " by " << c.ticks;
    }
    // Without the timed flag the timer is not read.
    fx_resetWorld();
    game_frameTicks = 2;
    LightEffect* e = light_createEffectFromArgs(lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 0), 0, -1, 0, 3, 0,
                                                255, 1);
    for (s32 f = 0; f < 5; f++) light_update(&e->head, nullptr);
    EXPECT_NE(e->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(e->params.timer, 0);
}

}  // namespace

namespace {

s32 keepLight(LightEffect*) { return 1; }

// The behaviour index: -1 runs none, the last row runs, a row past the table
// or below -1 ends the effect.
TEST(LightTimer, BehaviourIndicesAtTheTablesEnds) {
    struct Case {
        s32 behaviour;
        bool alive;
    } cases[] = {{-1, true}, {-2, false}, {LIGHT_BEHAVIOURS - 1, true}, {LIGHT_BEHAVIOURS, false}};
    const LightBehaviourFn saved = LightBehaviourTable[LIGHT_BEHAVIOURS - 1];
    LightBehaviourTable[LIGHT_BEHAVIOURS - 1] = keepLight;
    for (const Case& c : cases) {
        fx_resetWorld();
        light_fakes_reset();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        LightEffect* e = light_createEffectFromArgs(lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 0), 0, 0, 0, 3, 0,
                                                    255, 1);
        ASSERT_NE(e, nullptr);
        e->params.behaviour = c.behaviour;
        light_update(&e->head, nullptr);
        EXPECT_EQ(e->head.kind != OBJECT_KIND_KILLED, c.alive) << c.behaviour;
    }
    LightBehaviourTable[LIGHT_BEHAVIOURS - 1] = saved;
}

}  // namespace
