// Light effects: creation with its own Light and the refusals, the timer,
// the generic group messages on fake Lights, the colour-pulse switch that
// needs its block, and the kill paths.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "effect_fakes.h"
#include "game/Effects/Light/light.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/particles/lighting.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

namespace {

s32 behaviourRuns;
s32 countingBehaviour(LightEffect*) { return ++behaviourRuns, 1; }

// The lights of the level's list, in order.
std::vector<Light*> lightList() {
    std::vector<Light*> v;
    for (Light* l = lighting_state.lightList; l != nullptr; l = l->next) v.push_back(l);
    return v;
}

// Takes the heap's free blocks down to pieces smaller than `smallest`: below
// 16384 the objects (which refuse below a 30720-byte largest block) are
// refused while small blocks are still made; below 8 even a light is refused.
void fillTheHeap(u32 smallest) {
    for (u32 size = 1u << 24; size >= smallest; size /= 2)
        while (heap_alloc(size, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL) != nullptr) {
        }
}

class LightEffects : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        lighting_state.lightList = nullptr;  // an earlier test's lights lay in the old heap
        behaviourRuns = 0;
    }
    static LightEffect* make(u8 flags, s8 behaviour, s16 timer, u8 lightClass, s32 extraBytes = 0) {
        u8 params[6] = {flags, (u8)behaviour, 0, 0, lightClass, 0};
        memcpy(params + 2, &timer, 2);
        const s32 at[3] = {100, -20, 300};
        LightEffect* e = light_create(params, at, 80, 255, 200, 100, 1, 0, extraBytes, 255, 1);
        // A fresh parameter block whatever the heap held before: a class's
        // kill handler may read it (class 7's holds its beam).
        if (e != nullptr) memset(lightEffect_data(e), 0, (size_t)extraBytes);
        return e;
    }
};

TEST_F(LightEffects, CreationAddsAnOwnedLightAndRefusalsLeaveNoneLit) {
    LightEffect* e = make(0, -1, 300, 3, 32);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(lightList(), std::vector<Light*>{e->light});
    const Light* l = e->light;
    EXPECT_EQ(std::vector<s32>({l->x, l->y, l->z, l->intensity, l->red, l->green, l->blue, l->groupBits, l->off,
                                l->group}),
              std::vector<s32>({100, -20, 300, 80, 255, 200, 100, 1, 0, 0}));
    EXPECT_EQ(e->params.flags, LIGHT_FX_OWNS_LIGHT);
    EXPECT_EQ(e->params.timer, 300);
    EXPECT_EQ(e->blockBytes, 32);
    EXPECT_EQ(e->head.list, 1);

    fillTheHeap(16384);  // the light is made, the object refused: the light goes again
    EXPECT_EQ(make(0, -1, 300, 3), nullptr);
    EXPECT_EQ(lightList(), std::vector<Light*>{e->light});

    fillTheHeap(8);  // the light itself refused: no effect either
    EXPECT_EQ(make(0, -1, 300, 3), nullptr);
    EXPECT_EQ(lightList(), std::vector<Light*>{e->light});
    s32 effects = 0;
    for (ObjectHeader* o = object_lists.heads[1][LIGHT_KIND]; o != nullptr; o = o->next) effects++;
    EXPECT_EQ(effects, 1);
}

TEST_F(LightEffects, TimersAndBehavioursEndTheEffect) {
    LightBehaviourFn saved = LightBehaviourTable[5];
    LightBehaviourTable[5] = countingBehaviour;
    LightEffect* quick = make(LIGHT_FX_TIMED, 5, 1, 0);
    light_update(&quick->head, nullptr);  // 1 - 2 ticks: dies before its behaviour runs
    EXPECT_EQ(quick->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(behaviourRuns, 0);

    LightEffect* untimed = make(0, 5, 1, 0);
    for (s32 i = 0; i < 3; i++) light_update(&untimed->head, nullptr);
    EXPECT_EQ(behaviourRuns, 3);
    EXPECT_EQ(untimed->head.kind, LIGHT_KIND);

    LightEffect* stray = make(0, 40, 0, 0);  // a behaviour past the table ends the effect
    light_update(&stray->head, nullptr);
    EXPECT_EQ(stray->head.kind, OBJECT_KIND_KILLED);
    LightEffect* empty = make(0, 22, 0, 0);  // a behaviour without a row does nothing
    light_update(&empty->head, nullptr);
    EXPECT_EQ(empty->head.kind, LIGHT_KIND);
    LightBehaviourTable[5] = saved;
}

TEST_F(LightEffects, GenericMessagesAddressOneGroup) {
    LightEffect* a = make(0, -1, 0, 6, 32);
    LightEffect* b = make(0, 2, 0, 6, 8);  // a block too small for the colour pulse
    LightEffect* other = make(0, -1, 0, 7, 32);
    fx_calls.clear();

    light_sendMessage(6, LIGHT_MSG_OFF, 0);
    EXPECT_EQ(a->light->off, 1);
    EXPECT_EQ(b->light->off, 1);
    EXPECT_EQ(other->light->off, 0);
    light_sendMessage(6, LIGHT_MSG_ON, 0);
    EXPECT_EQ(a->light->off, 0);

    light_sendMessage(6, LIGHT_MSG_OFF, 0);
    light_sendMessage(6, LIGHT_MSG_PULSE, 0);
    EXPECT_EQ(a->params.behaviour, LIGHT_BEHAVIOUR_PULSE);
    EXPECT_EQ(a->light->off, 0);
    EXPECT_EQ(b->params.behaviour, 2);  // unchanged, still off
    EXPECT_EQ(b->light->off, 1);

    fx_random_ints({13, 4});
    fx_setListener(100, -20, 300, 0.0f);  // at the lights: full volume, centred
    light_sendMessage(6, LIGHT_MSG_FLASH_SOUND, 0);
    // One sound per addressed effect, 1099 + rand mod 10, at the light.
    EXPECT_EQ(fx_soundsStarted(), (std::vector<std::string>{"sound 1102 vol 15999 pan 64 cents 0 fx 0",
                                                            "sound 1103 vol 15999 pan 64 cents 0 fx 0"}));
    fx_resetSound();
    fx_setListener(100, -20, 1300, 0.0f);  // past the far limit of 1000: silent
    fx_random_ints({13, 4});
    light_sendMessage(6, LIGHT_MSG_FLASH_SOUND, 0);
    EXPECT_TRUE(fx_soundsStarted().empty());

    light_sendMessage(7, LIGHT_MSG_KILL, 0);
    EXPECT_EQ(other->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(a->head.kind, LIGHT_KIND);
    EXPECT_EQ(lightList(), (std::vector<Light*>{a->light, b->light}));  // it owned its light
}

TEST_F(LightEffects, KillingAnEffectThatDoesNotOwnItsLightLeavesTheLight) {
    Light* placed = lighting_addLight(1, 2, 3, 80, 255, 255, 255, 1, 0, 0);  // a level's light
    ASSERT_NE(placed, nullptr);
    LightEffect* e = light_createEffectFromArgs(placed, 0, -1, 300, 45, 0, 255, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->params.lightClass, 45);
    u8 data[8] = {45};
    light_onMessage(&e->head, data, 30);  // a class past the table: ignored
    object_kill(&e->head);                // and killed through the default row
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(lightList(), std::vector<Light*>{placed});
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)placed - HEAP_HEADER_SIZE), (u32)HEAP_TAG_LEVEL);
}

}  // namespace
