// Light creators, class messages, the level light switch, the ambient glow
// and the rotating light rig.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/timed_task.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/Light/light_hooks.h"
#include "game/Effects/LightRig/lightrig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_state.h"
#include "game/particles/lighting_state.h"
#include "port.h"
#include "game/particles/charfx.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "light_fakes.h"
#include "support/effect_harness.h"

namespace {

// These tests drive light effects directly, without a running level. The fixture resets the world
// and the fakes before each test. A test then hands a fresh light to a creator, or builds a rig
// task around several, and reads the result from the effect's params, its typed data block and the
// light itself. No frame loop runs, so a change becomes visible only when a test sends a message
// or calls an update itself. LightRig reuses the same setup and adds a hand-built task whose
// lights are placed by scripted rays.
class LightCreators : public ::testing::Test {
protected:
    // The fake reset also sets up two props, a ray distance of 100 and no missing direction. A
    // test that needs other answers must set them in its own body, after this has run.
    void SetUp() override {
        fx_resetWorld();
        light_fakes_reset();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
    }
    // Each call adds a new light, so a light's address identifies the effect that holds it;
    // effectOf relies on this.
    static Light* placed() { return lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 0); }
    // Finds the effect behind a light for creators whose result the tests do not take, such as
    // light_spawnPresetB. It searches only list 1 of the light kind, and the casts need
    // ObjectHeader to be at the start of LightEffect.
    static LightEffect* effectOf(const Light* l) {
        for (ObjectHeader* o = object_lists.heads[1][LIGHT_KIND]; o != nullptr; o = o->next)
            if (((LightEffect*)o)->light == l) return (LightEffect*)o;
        return nullptr;
    }
    const s32 origin[3] = {0, 0, 0};
};

TEST_F(LightCreators, PresetNumbersPastTheirTablesMakeNothing) {
    // The creators run while this array is being initialised, so all six calls have been made
    // before the first comparison.
    struct Case {
        const char* name;
        LightEffect* made;
    } cases[] = {
        {"flash 9", light_spawnPresetA(placed(), 0, 9, 14, 255, 1)},
        {"pulse 14", light_spawnFlicker(placed(), 14, 5, 300, 0, 255, 1)},
        {"colour 3", light_spawnColourPulse(placed(), 3, 5, 0, 11, 300, 255, 1)},
        {"cycle 5", light_spawnCycle(placed(), 5, 5, 0, 300, 12, -1, -1, -1, -1, 0, 255, 1)},
        {"at 24", light_createPresetAt((const u8*)"\0\2\0\0\5\0", origin, 1, 2, 3, 255, 0, 0, 24, 255, 1)},
        {"prop pulse", light_createAtPropPulse(77, 255, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.made, nullptr) << c.name;
    // These two calls are judged by their effect on the object list instead of a result. The empty
    // list below therefore covers them and the six cases above, and it must be checked before the
    // valid rows add their effects.
    light_spawnPresetB(placed(), 24, 6, 0, 300, 2, 255, 1);
    light_spawnPresetC(placed(), 3, 0, 2, 300, 13, 255, 1);
    EXPECT_EQ(object_lists.heads[1][LIGHT_KIND], nullptr);
    // The last rows are made.
    EXPECT_NE(light_spawnPresetA(placed(), 0, 8, 14, 255, 1), nullptr);
    // Row 13 is made and 14 is refused, which pins the exact end of the table. Rows 8 against 9
    // and 23 against 24 do the same for the other two, so adding a row to a table means moving
    // both of its checks.
    EXPECT_NE(light_spawnFlicker(placed(), 13, 5, 300, 0, 255, 1), nullptr);
    EXPECT_NE(light_createPresetAt((const u8*)"\0\2\0\0\5\0", origin, 1, 2, 3, 255, 0, 0, 23, 255, 1),
              nullptr);
}

TEST_F(LightCreators, PresetRowsFillTheirBlocks) {
    // The pulse takes its starting phase from a random draw. Scripting 0.25 makes it a quarter of
    // a full turn, about 1.5708 radians.
    fx_random_floats({0.25f});
    LightEffect* pulse = light_spawnFlicker(placed(), 13, 41, 300, 0, 255, 1);
    // The block's type is not checked by this cast. It has to match the creator that made the
    // effect, or the fields are read from the wrong layout.
    const LightPulseBlock* p = (const LightPulseBlock*)lightEffect_data(pulse);
    EXPECT_EQ(pulse->params.behaviour, 1);
    EXPECT_EQ(pulse->params.lightClass, 41);
    EXPECT_FLOAT_EQ(p->base, 17.5f);
    EXPECT_FLOAT_EQ(p->amplitude, 12.5f);
    EXPECT_FLOAT_EQ(p->phase, 0.25f * 6.2831855f);

    Light* flickering = placed();
    light_spawnPresetB(flickering, 17, 6, 0, 300, 2, 255, 1);
    // An assertion that stops the test, since the next line dereferences the result.
    ASSERT_NE(effectOf(flickering), nullptr);
    const LightFlickerBlock* f = (const LightFlickerBlock*)lightEffect_data(effectOf(flickering));
    EXPECT_EQ(f->levelA, 110.0f);
    EXPECT_EQ(f->levelB, 30.0f);
    EXPECT_EQ(f->levelC, 210.0f);
    // The level starts at 127 whatever the row's three levels are, and moves only with updates.
    // None has run yet here.
    EXPECT_EQ(f->current, 127.0f);
    EXPECT_FLOAT_EQ(f->follow, 0.2489f);

    // Row 0 of the flicker settles at 0 from its starting 127.
    LightEffect* zero = light_createPresetAt((const u8*)"\0\2\0\0\5\0", origin, 1, 2, 3, 255, 0, 0, 0,
                                             255, 1);
    // The updates are called by hand, and sixty of them give the level time to close in on its
    // target from 127.
    for (int i = 0; i < 60; i++) light_update(&zero->head, nullptr);
    EXPECT_EQ(zero->light->intensity, 0);

    LightEffect* cycle = light_spawnCycle(placed(), 4, 26, 2, 300, 12, -1, 0, -1, 1, 1, 255, 1);
    const LightCycleBlock* c = (const LightCycleBlock*)lightEffect_data(cycle);
    // The marks below are cumulative times. The rise starts at 12 and lasts 25, reaching the high
    // at 37. The fall starts at the same 37, so no time is spent at the high, and another 25
    // brings the period to 62.
    EXPECT_EQ(c->span, 35.0f);
    EXPECT_EQ(c->riseStart, 12.0f);
    EXPECT_EQ(c->highStart, 37.0f);
    EXPECT_EQ(c->fallStart, 37.0f);
    EXPECT_EQ(c->period, 62.0f);
    EXPECT_EQ(c->phase, 3);
    EXPECT_EQ(cycle->blockBytes, 49);
}

TEST_F(LightCreators, ClassMessagesSwitchSwapAndEndTheirLights) {
    LightEffect* a = light_createStatic(placed(), 35, 255, 1);
    LightEffect* b = light_createStatic(placed(), 36, 255, 1);
    u8 none[8] = {};
    // Both classes get the same message, so the checks show that the class decides the answer: 39
    // darkens class 35 and leaves 36 lit, and 40 does the reverse.
    for (LightEffect* e : {a, b}) light_onMessage(&e->head, none, 39);
    EXPECT_EQ(a->light->off, 1);
    EXPECT_EQ(b->light->off, 0);
    for (LightEffect* e : {a, b}) light_onMessage(&e->head, none, 40);
    EXPECT_EQ(a->light->off, 0);
    EXPECT_EQ(b->light->off, 1);

    // Message 51 restarts a flash group of its group only.
    LightEffect* flash = light_createFlashGroup(placed(), 4, 255, 1);
    // The message is passed as a raw pointer, so the order and sizes of these fields are the
    // format the handler reads: one float, then four single bytes.
    struct {
        float level;
        u8 group, r, g, b;
    } restart = {100.0f, 5, 1, 2, 3};
    // The flash was made for group 4 and this names group 5, so its level must stay 0.
    light_onMessage(&flash->head, &restart, 51);
    EXPECT_EQ(((LightDecayBlock*)lightEffect_data(flash))->level, 0.0f);
    restart.group = 4;
    light_onMessage(&flash->head, &restart, 51);
    // The light's own intensity and colour are checked after an update, which carries the
    // restarted level from the block to the light.
    light_update(&flash->head, nullptr);
    EXPECT_EQ(flash->light->intensity, 100);
    EXPECT_EQ(flash->light->green, 2);

    // A joint light: a swap that names neither reference changes nothing; one
    // that names its character moves it; the gone message ends it.
    Character* ch = fx_fakeCharacter(1, 9, 2);
    Character* other = fx_fakeCharacter(2, 4, 2);
    LightEffect* joint = light_attachPulseToJoint(ch, 255, 1);
    // The swap holds the old and new objects, then their old and new ids. The joint light's
    // character has id 9, so ids 1 and 2 with two unrelated characters must not match.
    ObjectSwapData swap = {&fx_fakeCharacter(5, 1, 1)[0], &fx_fakeCharacter(6, 2, 1)[0], 1, 2};
    light_onMessage(&joint->head, &swap, 45);
    EXPECT_EQ(((LightAttachBlock*)lightEffect_data(joint))->character, ch);
    // Now the old side names ch and its id 9. Both the pointer and the stored id must move to the
    // new side, because later messages are matched against them.
    swap = {ch, other, 9, 4};
    light_onMessage(&joint->head, &swap, 45);
    EXPECT_EQ(((LightAttachBlock*)lightEffect_data(joint))->character, other);
    EXPECT_EQ(((LightAttachBlock*)lightEffect_data(joint))->characterId, 4);
    // The character's link to the light, as its effect list holds it.
    charfx_attach(joint, other, 24);
    // Taken before the effect ends, and afterwards only compared as an address, never
    // dereferenced.
    const Light* own = joint->light;
    // The object pointer is null, so the match has to come from the id. It is 4, the id stored by
    // the swap above, no longer 9.
    ObjectAboutData gone = {nullptr, 4};
    light_onMessage(&joint->head, &gone, 0);
    EXPECT_EQ(joint->head.kind, OBJECT_KIND_KILLED);
    // Its light leaves the light list and its character's link goes.
    for (const Light* l = lighting_state.lightList; l != nullptr; l = l->next) EXPECT_NE(l, own);
    for (const CharacterEffectLink* k = *charfx_listOf(other); k != nullptr; k = k->next) EXPECT_NE(k->effect, joint);
}

TEST_F(LightCreators, TheLevelLightSwitchActsByMap) {
    LevelDescriptor descriptor = {};
    LevelDescriptor* saved = level_descriptor;
    // The global points at a local from here on, so it must be put back before the test returns.
    // The checks in between are EXPECTs, which do not leave early on failure.
    level_descriptor = &descriptor;
    struct Case {
        u32 map;
        s32 on;
        std::vector<std::string> calls;
        int group10;  // the group-10 light's off byte after the switch (9 before)
        int ambient;  // red after the switch; -1 untouched
    } cases[] = {
        {11, 1, {"env set 4"}, 9, -1},
        {6, 1, {"env set 4"}, 1, 255},
        {57, 1, {}, 9, 255},
        {3, 1, {}, 9, -1},
        {6, 0, {"env set 6"}, 0, 48},
        {7, 0, {"env set 6"}, 9, 48},
        {12, 0, {"env set 6"}, 9, 48},
        {57, 0, {"env set 6"}, 9, 48},
        {11, 0, {"env set 6"}, 9, -1},
        {41, 0, {"env set 1"}, 9, -1},
        {3, 0, {}, 9, -1},
    };
    // Group 11 is the control: no case may touch it. Group 10 reacts on map 6 alone, and
    // inversely: switching the level lights on sets its off byte to 1, switching them off sets it
    // to 0.
    Light* group10 = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 9, 10);
    Light* group11 = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 9, 11);
    for (const Case& c : cases) {
        game_currentMap = c.map;
        fx_calls.clear();
        // The values 7 and 9 are markers that no case writes, so an untouched field can be told
        // from one that was set. The lock is cleared each time so that one case's colour cannot
        // block the next.
        lighting_state.ambient[0] = 7;
        lighting_state.ambientLock = 0;
        group10->off = group11->off = 9;
        descriptor.fillRed = 0;
        light_setLevelLights(c.on);
        // The flag follows the switch on every map listed, including map 3, where nothing else
        // happens.
        EXPECT_EQ(levelLightsOn, c.on) << c.map;
        EXPECT_EQ(fx_calls, c.calls) << c.map << " " << c.on;
        EXPECT_EQ(group10->off, c.group10) << c.map << " " << c.on;
        EXPECT_EQ(group11->off, 9) << c.map << " " << c.on;
        EXPECT_EQ(lighting_state.ambient[0], c.ambient < 0 ? 7 : c.ambient) << c.map << " " << c.on;
        // The fill red becomes 255 whenever the ambient colour is changed, for the bright 255 and
        // the dim 48 alike.
        EXPECT_EQ(descriptor.fillRed, c.ambient < 0 ? 0 : 255) << c.map;
        if (c.ambient == 48) EXPECT_EQ(lighting_state.ambient[2], 95);
    }
    level_descriptor = saved;
}

TEST_F(LightCreators, TheAmbientGlowOffersAPulsingColour) {
    TimedTask* t = light_startAmbientGlow();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags & TASK_FLAG_COUNTDOWN, 0);
    lighting_state.ambientLock = 0;
    // The phase is reached by its byte offset in the task data, so this has to change if that
    // layout does.
    float* phase = (float*)(t->data + 24);
    light_updateAmbientGlow(t);
    EXPECT_EQ(lighting_state.ambient[0], 42);
    EXPECT_EQ(lighting_state.ambient[1], 15);
    EXPECT_EQ(lighting_state.ambient[2], 0);
    *phase = 0.5235988f;  // sine 0.5
    light_updateAmbientGlow(t);
    // Red goes from 42 to 61 and green from 15 to 22 while blue stays 0: the pulse scales
    // brightness and keeps the hue roughly constant.
    EXPECT_EQ(lighting_state.ambient[0], 61);
    EXPECT_EQ(lighting_state.ambient[1], 22);
    EXPECT_EQ(lighting_state.ambient[2], 0);
    EXPECT_EQ(lighting_state.ambientLock, 0);  // offered at priority 0
    EXPECT_FLOAT_EQ(*phase, 0.5235988f + 0.0761f);
}

// ---- The light rig ----

class LightRig : public LightCreators {
protected:
    // Builds a running rig by hand at height 100 with all angles at zero. The caller's array must
    // hold LIGHTRIG_LIGHTS entries; it receives the same pointers as the task, so tests can follow
    // the lights after the rig drops its own.
    TimedTask* rig(LightEffect** lights) {
        TimedTask* t = task_create(300, -1, LIGHTRIG_UPDATE, -1, 0, LIGHTRIG_TASK_KIND, sizeof(LightRigTaskData), 255, 0);
        LightRigTaskData* r = (LightRigTaskData*)t->data;
        memset(r, 0, sizeof *r);
        r->origin[1] = 100.0f;
        r->intensityFactor = 0.5f;
        r->placement = &placementRecord;
        r->running = 1;
        for (int i = 0; i < LIGHTRIG_LIGHTS; i++) r->lights[i] = lights[i] = light_createStatic(placed(), 2, 255, 0);
        return t;
    }
    // Only the address matters: it is the identity that the on and off messages are compared with.
    int placementRecord = 0;
};

TEST_F(LightRig, EachLightSitsWhereItsTurnedRayMeetsTheWorld) {
    LightEffect* lights[LIGHTRIG_LIGHTS];
    TimedTask* t = rig(lights);
    LightRigTaskData* r = (LightRigTaskData*)t->data;
    // The fake ray normalises its direction and hits 300 units along it, unless the direction's
    // largest component is the missing axis with the missing sign.
    lf.rayDistance = 300.0f;
    lf.missAxis = 0, lf.missSign = -1;  // nothing in the -x direction
    // Spun a quarter turn about z: +y goes to -x, -y to +x.
    float spin[4] = {0.0f, 0.0f, 90.0f, 0.5f};
    lightrig_onMessage(t, spin, LIGHTRIG_MSG_SPIN);
    lightrig_update(t);
    EXPECT_EQ(lights[0]->light->off, 1);  // +y turned to -x: no hit
    EXPECT_EQ(lights[1]->light->off, 0);
    // The ray starts at the rig's origin (0, 100, 0) and runs 300 along +x, giving (300, 100, 0).
    // The tolerance of 1 absorbs rounding in the rotation.
    EXPECT_NEAR(lights[1]->light->x, 300, 1);
    EXPECT_NEAR(lights[1]->light->y, 100, 1);
    // Intensity grows with the distance to the hit: 300 times the rig's factor of 0.5.
    EXPECT_EQ(lights[1]->light->intensity, 150);
    EXPECT_NEAR(lights[2]->light->y, 400, 1);  // +x turned to +y
    EXPECT_EQ(lights[3]->light->off, 0);       // -x to -y
    // Heights are relative to the origin's 100, so 300 down gives -200, just as 300 up gave 400
    // for light 2.
    EXPECT_NEAR(lights[3]->light->y, -200, 1);
    // This ray lies along the axis of the turn, so the spin leaves it unchanged.
    EXPECT_NEAR(lights[4]->light->z, 300, 1);

    // Message 78 stops the turning; the lights still follow their rays.
    lightrig_onMessage(t, nullptr, LIGHTRIG_MSG_STOP_TURNING);
    lightrig_update(t);
    // The angle is kept at 90, neither reset nor advanced by the second update.
    EXPECT_EQ(r->angles[2], 90.0f);
    // Another placement's switch changes nothing; the rig's own switches off.
    int stranger = 0;
    lightrig_onMessage(t, &stranger, LIGHTRIG_MSG_OFF);
    EXPECT_EQ(r->running, 1);
    lightrig_onMessage(t, &placementRecord, LIGHTRIG_MSG_OFF);
    lightrig_update(t);
    for (LightEffect* e : lights) EXPECT_EQ(e->light->off, 1);
    lightrig_onMessage(t, &placementRecord, LIGHTRIG_MSG_ON);
    EXPECT_EQ(r->running, 1);
}

TEST_F(LightRig, ARigWhoseLightsEndedFirstLeavesThemAlone) {
    LightEffect* lights[LIGHTRIG_LIGHTS];
    TimedTask* t = rig(lights);
    LightRigTaskData* r = (LightRigTaskData*)t->data;
    // Light 2 ends on its own and is freed.
    object_kill(&lights[2]->head);
    // A kill only marks the object, and later passes release it. After these, lights[2] in the
    // local array is stale and must not be dereferenced, which is why the last loop skips index 2.
    for (int pass = 0; pass < 3; pass++) object_updatePassA();
    // This update has to come before the end message: it empties the slot of the light that has
    // gone, so ending the rig does not reach into released memory.
    lightrig_update(t);
    EXPECT_EQ(r->lights[2], nullptr);
    EXPECT_NE(r->lights[3], nullptr);
    // Message 79 ends the rig through its kill row: the deferred kill of the
    // task and of its five lights.
    lightrig_onMessage(t, nullptr, LIGHTRIG_MSG_END);
    EXPECT_EQ(t->kind, OBJECT_KIND_KILLED);
    for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(lights[i]->head.kind, OBJECT_KIND_KILLED) << i;
}

TEST_F(LightCreators, TheCharacterEffectsBeamRunsFromJointOneAndNeedsACharacter) {
    EXPECT_EQ(light_createBetweenDefault(nullptr), nullptr);
    Character* ch = fx_fakeCharacter(2, 0x33, 2);
    LightEffect* e = light_createBetweenDefault(ch);
    ASSERT_NE(e, nullptr);
    const LightBeamBlock* b = (const LightBeamBlock*)lightEffect_data(e);
    EXPECT_EQ(b->character, ch);
    EXPECT_EQ(b->characterId, 0x33);
    EXPECT_EQ(b->joint, 1);
    EXPECT_EQ(b->pointA[1], 100.0f);
    EXPECT_EQ(b->pointA[2], 80.0f);
    EXPECT_EQ(b->pointB[1], -90.0f);
    EXPECT_EQ(b->pointB[2], 450.0f);
    EXPECT_FLOAT_EQ(b->scale, 0.017699f);
    EXPECT_EQ(b->beamFlags, 1);  // on, no hit marks
    EXPECT_EQ(e->params.flags, 2);
    EXPECT_EQ(e->params.timer, 300);
    EXPECT_EQ(e->light->intensity, 255);
    EXPECT_EQ(e->head.ownerTag, 255);
    EXPECT_EQ(e->head.list, 1);
}

TEST_F(LightCreators, TheLampLevelBindsItsWaterFrameAndEachLampsTexture) {
    struct Case {
        u8 counter;
        u32 water, next;
    } cases[] = {{0, 1547, 1548}, {7, 1548, 1549}, {8, 1549, 1547}, {12, 1547, 1548}};
    // Lamps 0, 3 and 4 are lit and should get texture 3197; lamps 1 and 2 should get 364.
    const u8 lit[LAMP_LEVEL_LAMPS] = {1, 0, 0, 1, 1};
    memcpy(fx_lampLit, lit, sizeof lit);
    // Each texture gets its own address, a base plus its id, so a command's second word shows
    // which texture was bound.
    for (u32 id : {1547u, 1548u, 1549u, 3197u, 364u}) fx_textureLoaded((s32)id, 0x80400000u + id);
    for (const Case& c : cases) {
        // The expected frames fit counter / 4 modulo 3: 7 gives frame 1, 8 gives frame 2 and 12
        // wraps to frame 0. The next frame wraps too, so frame 2 is paired with 1547.
        fx_lampCounter = c.counter;
        DisplayListCommand list[8] = {};
        DisplayListCommand* end = segtex_bindWaterSegments(list);
        // Two water commands and five lamp commands. The returned end pointer is one past the last
        // command written.
        ASSERT_EQ(end - list, 7);
        // Move word 6 (the segment table) at 4 x segment: segments 2 and 3,
        // then 4 to 8 for the lamps.
        EXPECT_EQ(list[0].w0, 0xDB060008u);
        EXPECT_EQ(list[0].w1, 0x80400000u + c.water) << "counter " << (int)c.counter;
        EXPECT_EQ(list[1].w0, 0xDB06000Cu);
        EXPECT_EQ(list[1].w1, 0x80400000u + c.next) << "counter " << (int)c.counter;
        for (s32 i = 0; i < LAMP_LEVEL_LAMPS; i++) {
            // Lamp 0 uses segment 4, so the word ends in 0x10; lamp 4 uses segment 8 and ends in
            // 0x20.
            EXPECT_EQ(list[2 + i].w0, 0xDB060000u | (u32)(4 + i) * 4);
            EXPECT_EQ(list[2 + i].w1, 0x80400000u + (lit[i] ? 3197u : 364u)) << "lamp " << i;
        }
    }
}

}  // namespace
