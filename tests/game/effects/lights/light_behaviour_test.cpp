// Light behaviours frame by frame with a scripted random source: the waves,
// the flicker, the flash bursts, the storm, the cycle with its prop hooks,
// and the rows that place a light at a character, a beam's hit or a hanging
// prop.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/Light/light_hooks.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "light_fakes.h"
#include "support/effect_harness.h"

namespace {

class LightBehaviours : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        light_fakes_reset();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
    }
    static Light* placed() { return lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 0); }
    // Runs `frames` updates and gives the intensity after each.
    static std::vector<int> run(LightEffect* e, int frames) {
        std::vector<int> out;
        for (int i = 0; i < frames; i++) {
            light_update(&e->head, nullptr);
            out.push_back(e->light->intensity);
        }
        return out;
    }
    template <typename T> static LightEffect* withBlock(s32 behaviour, const T& block, s32 lightClass = 3) {
        LightEffect* e = light_createEffectFromArgs(placed(), 0, behaviour, 300, lightClass, sizeof(T), 255, 1);
        memcpy(lightEffect_data(e), &block, sizeof(T));
        return e;
    }
};

TEST_F(LightBehaviours, WavesAndDecayFollowTheirClosedForms) {
    const float quarter = 1.5707964f;
    LightEffect* pulse = withBlock(1, LightPulseBlock{60.0f, 30.0f, 0.0f, quarter});
    std::vector<int> p = run(pulse, 5);
    const int want[5] = {60, 90, 60, 30, 60};
    for (int i = 0; i < 5; i++) EXPECT_NEAR(p[i], want[i], 1) << i;

    // One half-sine bump, then the effect ends.
    LightEffect* bump = withBlock(15, LightPulseBlock{0.0f, 100.0f, 0.0f, 1.0f});
    std::vector<int> b = run(bump, 3);
    EXPECT_EQ(b[0], 0);
    EXPECT_NEAR(b[1], 84, 1);
    EXPECT_NEAR(b[2], 90, 1);
    EXPECT_EQ(bump->head.kind, LIGHT_KIND);
    light_update(&bump->head, nullptr);  // phase passes pi
    EXPECT_EQ(bump->head.kind, OBJECT_KIND_KILLED);
    LightEffect* late = withBlock(15, LightPulseBlock{0.0f, 100.0f, 3.5f, 0.1f});
    light_update(&late->head, nullptr);
    EXPECT_EQ(late->head.kind, OBJECT_KIND_KILLED);

    // A fall to 30 percent each frame, whatever the ticks; the byte truncates
    // (the loss of 0.70000005 leaves just under 30 of 100).
    game_frameTicks = 6;
    EXPECT_EQ(run(withBlock(20, LightDecayBlock{100.0f, 0, {}}), 5), (std::vector<int>{100, 29, 8, 2, 0}));

    LightEffect* colour = withBlock(11, LightColourPulseBlock{{128, 60, 10}, {100, 50, 10}, 0.0f, quarter});
    light_update(&colour->head, nullptr);
    light_update(&colour->head, nullptr);
    EXPECT_NEAR(colour->light->red, 228, 1);
    EXPECT_NEAR(colour->light->green, 110, 1);
    EXPECT_NEAR(colour->light->blue, 20, 1);
}

TEST_F(LightBehaviours, TheFlickerDrawsATargetWhenItsTimerRunsOutAndChasesIt) {
    LightFlickerBlock f = {100.0f, 20.0f, 200.0f, 1.0f, 0.0f, 10.0f, 0.25f, 0.0f};
    LightEffect* e = withBlock(2, f);
    // Frame 1: timer runs out: wait 10 x 0.5, low bits 1 (three in four):
    // target = 20 + 80 x 0.5 = 60; current 0 -> 15.
    fx_random_floats({0.5f, 0.5f});
    fx_random_ints({1});
    EXPECT_EQ(run(e, 1), std::vector<int>{15});
    // Frames 2..6 keep the target (the timer 5 -> 0); at frame 7 it runs out,
    // low bits 0: target = 100 + 100 x 0.75 = 175.
    EXPECT_EQ(run(e, 5), (std::vector<int>{26, 34, 41, 45, 49}));
    fx_random_floats({0.0f, 0.75f});
    fx_random_ints({4});
    EXPECT_EQ(run(e, 1), std::vector<int>{80});  // 49.3 + (175 - 49.3) / 4
    EXPECT_EQ(fx_random_order(), "frffrf");

    // All three levels equal: a constant target, approached by a quarter a frame.
    LightEffect* still = withBlock(2, LightFlickerBlock{40, 40, 40, 1.0f, 0.0f, 10.0f, 0.2489f, 127.0f});
    std::vector<int> s = run(still, 40);
    EXPECT_EQ(s.back(), 40);
}

TEST_F(LightBehaviours, FlashBurstsDarkenWaitAndClimbBackWithOneSoundEachFlash) {
    Light* l = placed();
    l->x = 10, l->y = 20, l->z = 30;
    fx_setListener(10, 20, 30, 0.0f);  // at the light: full gain, centred
    LightEffect* e = light_spawnPresetA(l, 1, 0, 14, 255, 1);  // max 70, with sound
    ASSERT_NE(e, nullptr);
    // No burst while the chance fails: the light stays at its maximum.
    fx_random_floats({0.5f});
    EXPECT_EQ(run(e, 1), std::vector<int>{70});
    // A burst of two: wait 1 + 28 x 0 = 1, rise over 8 + 12 x 0 = 8 units.
    fx_random_floats({0.001f, 0.0f, 0.0f});
    fx_random_ints({1, 3});  // two flashes; sound 1099 + 3
    EXPECT_EQ(run(e, 1), std::vector<int>{0});
    fx_calls.clear();
    std::vector<int> v = run(e, 3);  // waits 1 -> 0 -> -1, then climbs 8.75 a unit
    EXPECT_EQ(v, (std::vector<int>{0, 0, 8}));
    fx_random_floats({0.5f, 0.0f});  // the second flash
    fx_random_ints({0});
    std::vector<int> climb = run(e, 8);
    EXPECT_EQ(climb, (std::vector<int>{17, 26, 35, 43, 52, 61, 70, 0}));  // past the maximum: the second flash
    EXPECT_EQ(fx_soundsStarted(), (std::vector<std::string>{"sound 1102 vol 24999 pan 64 cents 0 fx 0",
                                                            "sound 1099 vol 24999 pan 64 cents 0 fx 0"}));

    // Heard from beyond the far limit (1500) the same flash is silent.
    fx_resetSound();
    fx_setListener(10, 20, 1600, 0.0f);
    LightEffect* far = light_spawnPresetA(l, 1, 0, 14, 255, 1);
    fx_random_floats({0.001f, 0.0f, 0.0f});
    fx_random_ints({1, 3});
    EXPECT_EQ(run(far, 1), std::vector<int>{0});
    EXPECT_TRUE(fx_soundsStarted().empty());

    // Without the sound byte a burst is silent.
    fx_resetSound();
    LightEffect* quiet = light_spawnPresetA(placed(), 0, 6, 14, 255, 1);
    fx_random_floats({0.0f, 0.5f, 0.5f});
    fx_random_ints({0});
    EXPECT_EQ(run(quiet, 1), std::vector<int>{0});
    EXPECT_TRUE(fx_soundsStarted().empty());
}

TEST_F(LightBehaviours, StormRowZeroStrobesFlashesOfOneTick) {
    Light* l = placed();
    light_spawnPresetC(l, 0, 0, 2, 300, 13, 255, 1);
    LightEffect* e = (LightEffect*)object_lists.heads[1][LIGHT_KIND];
    ASSERT_NE(e, nullptr);
    game_frameTicks = 1;
    game_frameTime = 0.5f;
    fx_random_floats({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    fx_random_ints({0});
    // Frame 1: the wait (0) runs out: a burst of 5. Each flash comes the frame
    // after its gap timer goes below 0, shows for one frame and decays to 0.
    std::vector<int> v = run(e, 12);
    EXPECT_EQ(v, (std::vector<int>{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}));
    // Switched off, the storm holds.
    l->off = 1;
    EXPECT_EQ(run(e, 1), std::vector<int>{255});
}

TEST_F(LightBehaviours, CycleRowsReachTheirHighOneAfterAnotherAndTheHooksSwitchTheProp) {
    lf.props[0].id = 240;
    LightEffect* rows[4];
    for (int i = 0; i < 4; i++) {
        rows[i] = light_spawnCycle(placed(), i + 1, 22 + i, 2, 300, 12, -1, 0, -1, 1, 1, 255, 1);
        ASSERT_NE(rows[i], nullptr);
        lightEffect_data(rows[i])[sizeof(LightCycleBlock)] = 240;
    }
    // The first frame each light reaches 50 (the top of its ramp, period 62).
    int first[4] = {-1, -1, -1, -1};
    for (int frame = 0; frame < 62; frame++)
        for (int i = 0; i < 4; i++) {
            light_update(&rows[i]->head, nullptr);
            if (first[i] < 0 && rows[i]->light->intensity >= 49) first[i] = frame;
        }
    // Rows 3, 2, 1 and 4 in turn, 15 or 16 frames apart (15.5 in the cycle).
    EXPECT_EQ(first[0], 37);
    EXPECT_EQ(first[1], 21);
    EXPECT_EQ(first[2], 6);
    EXPECT_EQ(first[3], 52);
    // Phase 1 switches the prop on, phase 3 off, each with the sprite message.
    fx_calls.clear();
    LightCycleBlock* c = (LightCycleBlock*)lightEffect_data(rows[0]);
    c->time = 12.0f;
    light_update(&rows[0]->head, nullptr);
    EXPECT_EQ(lf.props[0].byte115 & 1, 1);
    c->time = 40.0f;
    light_update(&rows[0]->head, nullptr);
    EXPECT_EQ(lf.props[0].byte115 & 1, 0);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"sprites 36 data 1", "sprites 37 data 1"}));
    // Out of range rows make nothing.
    EXPECT_EQ(light_spawnCycle(placed(), 5, 22, 2, 300, 12, -1, 0, -1, 1, 1, 255, 1), nullptr);
}

TEST_F(LightBehaviours, CharacterLightsFollowUntilTheSlotHoldsAnother) {
    Character* ch = fx_fakeCharacter(3, 7, 2);
    ch->posX = 1, ch->posY = 2, ch->posZ = 3;
    fx_setJointTranslation(ch, 1, 100, 200, 300);
    LightEffect* joint = light_attachPulseToJoint(ch, 255, 1);
    LightEffect* follow = light_followCharacter(ch, 0, 0, 300, 70, 255, 130, 0, 255, 1);
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(follow, nullptr);
    light_update(&joint->head, nullptr);
    light_update(&follow->head, nullptr);
    EXPECT_EQ(joint->light->x, 100);
    EXPECT_EQ(joint->light->y, 235);
    EXPECT_EQ(joint->light->z, 373);
    EXPECT_EQ(follow->light->x, 1);
    EXPECT_EQ(follow->light->z, 3);
    ch->hiddenInViews = 0x0F;  // joints not usable: the character's position
    light_update(&joint->head, nullptr);
    EXPECT_EQ(joint->light->y, 2);
    ch->id = 8;  // another character in the slot
    light_update(&joint->head, nullptr);
    light_update(&follow->head, nullptr);
    EXPECT_EQ(joint->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(follow->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(light_followCharacter(nullptr, 0, 0, 300, 70, 255, 130, 0, 255, 1), nullptr);
}

TEST_F(LightBehaviours, TheBeamSitsWhereItsRayHitsAndGoesDarkOtherwise) {
    Character* ch = fx_fakeCharacter(2, 5, 1);
    ch->posX = 9, ch->posY = 8, ch->posZ = 7;
    const float a[3] = {0, 0, 0}, b[3] = {0, 0, 10};
    LightEffect* e = light_createBetween(ch, 0, a, b, 2.0f, 0, 300, 0, 255, 255, 255, 1, 1, 0, 255, 1);
    ASSERT_NE(e, nullptr);
    struct Case {
        float distance;
        bool miss;
        int intensity, off, z;
    } cases[] = {{50.0f, false, 100, 0, 50}, {200.0f, false, 255, 0, 200}, {0.0f, true, 0, 1, 7}};
    for (const Case& c : cases) {
        lf.rayDistance = c.distance;
        lf.rayMisses = c.miss;
        light_update(&e->head, nullptr);
        EXPECT_EQ(e->light->intensity, c.intensity) << c.distance;
        EXPECT_EQ(e->light->off, c.off) << c.distance;
        EXPECT_EQ(e->light->z, c.z) << c.distance;
    }
    // Message 65 switches the beam off (dark at the character), 64 on again.
    lf.rayMisses = false;
    u8 none[8] = {};
    light_onMessage(&e->head, none, 65);
    fx_calls.clear();
    light_update(&e->head, nullptr);
    EXPECT_EQ(e->light->off, 1);
    EXPECT_TRUE(fx_calls.empty());  // no ray cast
    light_onMessage(&e->head, none, 64);
    light_update(&e->head, nullptr);
    EXPECT_EQ(e->light->off, 0);
}

TEST_F(LightBehaviours, AHangingLightNeedsProp249AndHangsBelowIt) {
    EXPECT_EQ(light_attachToHangingProp(placed(), 255, 1), nullptr);
    EXPECT_EQ(object_lists.heads[1][LIGHT_KIND], nullptr);
    lf.props[1].id = 249;
    lf.props[1].position[0] = 100;
    lf.props[1].position[1] = 1000;
    lf.props[1].rotation[2] = 90.0f;  // swung a quarter turn about z
    LightEffect* e = light_attachToHangingProp(placed(), 255, 1);
    ASSERT_NE(e, nullptr);
    light_update(&e->head, nullptr);
    EXPECT_NEAR(std::abs(e->light->x - 100), 415, 1);
    EXPECT_NEAR(e->light->y, 1000, 1);
    lf.props[1].rotation[2] = 0.0f;
    light_update(&e->head, nullptr);
    EXPECT_EQ(e->light->x, 100);
    EXPECT_EQ(e->light->y, 585);
}

TEST_F(LightBehaviours, AGroundRunnerKeepsToTheGroundFromItsProbeHeightUntilItsTimeIsUp) {
    lf.groundHeight = 40;
    lf.groundEndX = 130;
    game_frameTime = 2.0f;
    LightEffect* e = withBlock(19, LightGroundRunBlock{nullptr, 100.0f, 50.0f, 10.0f, -5.0f, -300.0f, 500.0f, 7.0f});
    // Each frame: x += 2 x 10, z -= 2 x 5, timer -= 2; the ground searched
    // down from 500; past x 130 there is none and the fallback holds.
    struct Row {
        s16 x, y, z;
        bool kept;
    } expected[] = {{120, 40, 40, true}, {140, -300, 30, true}, {160, -300, 20, true}, {180, -300, 10, false}};
    for (const Row& r : expected) {
        fx_calls.clear();
        light_update(&e->head, nullptr);
        EXPECT_EQ(e->light->x, r.x);
        EXPECT_EQ(e->light->y, r.y) << "x " << r.x;
        EXPECT_EQ(e->light->z, r.z);
        EXPECT_EQ(e->head.kind == LIGHT_KIND, r.kept) << "x " << r.x;
        ASSERT_FALSE(fx_calls.empty());
        EXPECT_EQ(fx_calls[0], "ground at " + std::to_string(r.x) + ",500," + std::to_string(r.z));
    }
}

// The light runners: each whole unit of the accumulator makes a ground
// runner (behaviour 19, the class from value A's third byte) at one random
// point of the turned box, heading for another at the task's speed, with time
// enough to get there; equal points make nothing.
TEST_F(LightBehaviours, TheLightRunnersSendGroundLightsAcrossTheirBox) {
    alignas(8) static u8 taskBytes[sizeof(TimedTask) + sizeof(LightRunnersData)];
    memset(taskBytes, 0, sizeof taskBytes);
    TimedTask* task = (TimedTask*)taskBytes;
    task->ownerTag = 255;
    task->list = 1;
    LightRunnersData* d = (LightRunnersData*)task->data;
    d->cornerX = 100.0f, d->cornerZ = -50.0f;
    d->edgeAX = 200.0f, d->edgeAZ = 0.0f;
    d->edgeBX = 0.0f, d->edgeBZ = 100.0f;
    d->fallbackHeight = 30.0f;
    d->probeHeight = 500.0f;
    d->rate = 0.75f, d->rateRange = 0.0f;
    d->speed = 8.0f, d->speedRange = 0.0f;
    d->valueA = 0x00000700;
    d->accumulator = 0.75f;
    // The rate's draw, the two points (u, v each), the start (the second
    // point), the speed's draw.
    fx_random_floats({0.0f, 0.25f, 0.5f, 0.75f, 0.1f, 0.0f});
    fx_random_ints({1});
    fx_taskLightRunners(task);  // 0.75 + 0.75: one runner, 0.5 kept
    EXPECT_FLOAT_EQ(d->accumulator, 0.5f);
    s32 n = 0;
    for (ObjectHeader* o = object_lists.heads[1][LIGHT_KIND]; o != nullptr; o = o->next, n++) {
        LightEffect* e = (LightEffect*)o;
        EXPECT_EQ(e->params.behaviour, 19);
        EXPECT_EQ(e->params.lightClass, 7);
        const LightGroundRunBlock* r = (const LightGroundRunBlock*)lightEffect_data(e);
        EXPECT_FLOAT_EQ(r->x, 250.0f);  // from the second point
        EXPECT_FLOAT_EQ(r->z, -40.0f);
        EXPECT_NEAR(std::sqrt(r->velocityX * r->velocityX + r->velocityZ * r->velocityZ), 8.0f, 1e-3f);
        // It runs until it reaches the first point.
        EXPECT_NEAR(r->x + r->velocityX * r->timer, 150.0f, 1e-2f);
        EXPECT_NEAR(r->z + r->velocityZ * r->timer, 0.0f, 1e-2f);
        EXPECT_FLOAT_EQ(r->fallbackHeight, 30.0f);
        EXPECT_FLOAT_EQ(r->probeHeight, 500.0f);
    }
    EXPECT_EQ(n, 1);
    // A box of no size: the two points are equal, no runner.
    d->edgeAX = d->edgeBZ = 0.0f;
    d->accumulator = 0.5f;
    fx_taskLightRunners(task);
    n = 0;
    for (ObjectHeader* o = object_lists.heads[1][LIGHT_KIND]; o != nullptr; o = o->next) n++;
    EXPECT_EQ(n, 1);
}

}  // namespace
