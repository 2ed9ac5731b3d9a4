// The effect presets by id: each id reaches its creator with its row of
// arguments (the light effects the real creators make are read back; fakes
// record the colour slots, the prop search and the task list), ids outside
// the tables do nothing, the target and colour-slot presets write their
// records into the effect they made, and the random spawn point of each
// placement shape stays in its volume.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/math_random.h"
#include "game/core/placement_geometry.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/Effects/Lamp/lamp_swing.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/Light/light_behaviours.h"
#include "game/Effects/Light/light_creators.h"
#include "game/core/object.h"
#include "game/particles/lighting.h"
#include "game/flow/lifecycle.h"
#include "game/levels/effect_presets.h"
#include "game/levels/level_callbacks.h"

#include "game/levels/prop_find.h"
#include "port_ram.h"
#include "support/game_run.h"

namespace {

std::vector<std::string> calls;
// The light effect the last preset made (null when none).
LightEffect* lastMade = nullptr;
s32 freeSlot = 3;
Prop prop = {};
bool propExists = true;
alignas(8) u8 taskBuffer[256];

std::string call(const char* name, std::initializer_list<long> args) {
    std::string s = name;
    s += "(";
    bool first = true;
    for (long a : args) {
        s += (first ? "" : ", ") + std::to_string(a);
        first = false;
    }
    return s + ")";
}

// What a light effect of the creators is: flags, behaviour, timer, class and
// the size of its parameter block.
std::string light(s32 flags, s32 behaviour, s32 timer, s32 lightClass, size_t bytes) {
    return call("light", {flags, behaviour, timer, lightClass, (long)bytes});
}

}  // namespace

s32 colourslot_add(s32 mode, s32 r, s32 g, s32 b, float speed, s32 r2, s32 g2, s32 b2) {
    calls.push_back(call("slot", {mode, r, g, b, (long)(speed * 10), r2, g2, b2}));
    return freeSlot;
}
FxSprite* fx_spawnPresetGroup(Light*, s32 n, s32 o, s32 l) {
    calls.push_back(call("group", {n, o, l}));
    return nullptr;
}
void fxobj_spawnOnLight(Light*) { calls.push_back("onLight()"); }
s32 prop_fxAnchor(s32 id, void* record) {
    calls.push_back(call("propTarget", {id}));
    if (!propExists) return 0;
    memset(record, 0x11, 24);
    return 1;
}
Prop* prop_findById(s32 id) {
    calls.push_back(call("findProp", {id}));
    return propExists ? &prop : nullptr;
}
void levelFx_onLightA(LightEffect* e) { calls.push_back(e != nullptr ? "onLightA(made)" : "onLightA(none)"); }
void smallPreset_task71() { calls.push_back("task71()"); }
void smallPreset_task30() { calls.push_back("task30()"); }
void smallPreset_task72() { calls.push_back("task72()"); }
TimedTask* task_create(s32 timer, s32 expiry, s32 update, s32 draw, s32 flags, s32 kind, u32 extra, s32 o, s32 l) {
    calls.push_back(call("task", {timer, expiry, update, draw, flags, kind, (long)extra, o, l}));
    return (TimedTask*)taskBuffer;
}

namespace {

struct Presets : ::testing::Test {
    void SetUp() override {
        port_map_game_ram();
        game_test_fresh_heap();
        object_resetLists(0);
        lighting_state.lightList = nullptr;
        calls.clear();
        freeSlot = 3;
        propExists = true;
        game_currentMap = 1;
        math_randomSeed(77);
        placed = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 0);
    }
    void TearDown() override {
        game_currentMap = 0;
        lighting_state.lightList = nullptr;
    }
    Light* placed = nullptr;
    // The preset's calls to the faked modules, then the light effects it
    // made (read back, then killed).
    std::vector<std::string> run(s32 id) {
        calls.clear();
        lastMade = nullptr;
        effect_spawnById(placed, id);
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][LIGHT_KIND]; o != nullptr;) {
                ObjectHeader* next = o->next;
                LightEffect* e = (LightEffect*)o;
                calls.push_back(light(e->params.flags, e->params.behaviour, e->params.timer, e->params.lightClass,
                                      e->blockBytes));
                lastMade = e;
                o = next;
            }
        return calls;
    }
    // Kills what the last run made.
    void clearLights() {
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            while (object_lists.heads[list][LIGHT_KIND] != nullptr) object_free(object_lists.heads[list][LIGHT_KIND]);
        lastMade = nullptr;
    }
};

TEST_F(Presets, EachIdReachesItsCreatorWithItsRow) {
    const size_t flash = sizeof(LightFlashBlock), flicker = sizeof(LightFlickerBlock),
                 storm = sizeof(LightStormBlock), colourPulse = sizeof(LightColourPulseBlock),
                 cycle = sizeof(LightCycleBlock), pulse = sizeof(LightPulseBlock), decay = sizeof(LightDecayBlock);
    const struct {
        s32 id;
        std::vector<std::string> calls;
    } cases[] = {
        // Presets D to I are left out: they make nothing.
        {1, {}},
        {2, {}},
        {3, {light(0, -1, 300, 1, 0)}},
        {6, {light(0, -1, 300, 4, 0)}},
        {7, {}},
        {8, {light(0, -1, 300, 10, 0)}},
        {9, {light(0, -1, 300, 9, 0)}},
        {12, {light(0, -1, 300, 13, 0)}},
        {13, {}},
        // A: the flash of a level (behaviour 4) in the row's class.
        {14, {light(0, 4, 300, 14, flash)}},
        {15, {}},
        {16, {"onLightA(made)", light(0, 4, 300, 14, flash)}},
        {17, {"group(0, 255, 1)"}},
        {18, {"group(1, 255, 1)"}},
        {19, {"onLight()"}},
        {21, {}},
        // J: the colour pulse with no behaviour (255 in the behaviour's place).
        {22, {light(0, -1, 300, 22, colourPulse)}},
        {65, {light(0, -1, 300, 22, colourPulse)}},
        // B: a flicker by the row's behaviour.
        {23, {light(0, 2, 300, 6, flicker)}},
        {48, {light(0, 2, 300, 38, flicker)}},
        {79, {light(0, 2, 300, 6, flicker)}},
        // K: the cycle with one extra byte.
        {24, {light(2, 12, 300, 23, cycle + 1)}},
        {27, {light(2, 12, 300, 26, cycle + 1)}},
        // C: the storm.
        {28, {light(2, 13, 300, 0, storm)}},
        {55, {light(2, 13, 300, 0, storm)}},
        // The pulse (behaviour 1).
        {33, {light(0, 1, 300, 5, pulse)}},
        {41, {light(0, 1, 300, 36, pulse)}},
        {59, {light(0, 1, 300, 40, pulse)}},
        {77, {light(0, 1, 300, 41, pulse)}},
        {37, {light(0, 4, 300, 14, flash)}},
        {40, {light(0, 4, 300, 35, flash)}},
        {88, {light(0, 4, 300, 14, flash)}},
        // L: a static light; M: the flash of a group (behaviour 20, class 39).
        {39, {light(0, -1, 300, 32, 0)}},
        {51, {"group(2, 255, 1)"}},
        {54, {"group(5, 255, 1)"}},
        {56, {light(0, 20, 300, 39, decay)}},
        {57, {light(0, 20, 300, 39, decay)}},
        {69, {light(2, -1, 300, 27, 0)}},
        {72, {light(2, -1, 300, 30, 0)}},
        {73, {"propTarget(7)", light(0, 23, 300, 0, 24)}},
        {75, {"propTarget(9)", light(0, 23, 300, 0, 24)}},
        {80, {"findProp(2)", light(0, 23, 300, 0, 24)}},
        {85, {"findProp(7)", light(0, 23, 300, 0, 24)}},
        {31, {"slot(0, 0, 0, 0, 0, 220, 220, 255)", light(2, 16, 300, 0, 12)}},
        {42, {"slot(1, 100, 100, 100, 1, 255, 100, 100)", light(2, 16, 300, 0, 12)}},
        {0, {}},
        {89, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.id), c.calls) << "preset " << c.id;
        clearLights();
    }
    // Every id of the table but the left-out ones makes something.
    const s32 leftOut[] = {1, 2, 7, 13, 15, 21};
    for (s32 id = 1; id <= EFFECT_PRESETS; id++) {
        if (std::find(std::begin(leftOut), std::end(leftOut), id) != std::end(leftOut)) continue;
        EXPECT_FALSE(run(id).empty()) << id;
        clearLights();
    }
}

TEST_F(Presets, TargetAndSlotPresetsFillTheEffectTheyMade) {
    // Map 6 targets one prop further.
    game_currentMap = 6;
    EXPECT_EQ(run(73)[0], "propTarget(8)");
    ASSERT_NE(lastMade, nullptr);
    const u8* data = lightEffect_data(lastMade);
    EXPECT_EQ(data[0], 0x11);
    EXPECT_EQ(data[23], 0x11);
    clearLights();

    prop.position[0] = 10;
    prop.position[1] = -20;
    prop.position[2] = 30;
    run(81);
    ASSERT_NE(lastMade, nullptr);
    data = lightEffect_data(lastMade);
    float f[6];
    memcpy(f, data, sizeof f);
    EXPECT_EQ(f[0], -400.0f);
    EXPECT_EQ(f[1], 4.0f);
    Prop* stored;
    memcpy(&stored, data + 8, 4);
    EXPECT_EQ(stored, &prop);
    EXPECT_EQ(f[3], 10.0f);
    EXPECT_EQ(f[4], -20.0f);
    EXPECT_EQ(f[5], 30.0f);
    clearLights();

    run(32);
    ASSERT_NE(lastMade, nullptr);
    data = lightEffect_data(lastMade);
    s32 slot;
    memcpy(&slot, data, 4);
    memcpy(f, data + 4, 8);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 50.0f);
    clearLights();

    // No prop, no effect; no free colour slot, no effect following it.
    propExists = false;
    EXPECT_EQ(run(74), std::vector<std::string>{"propTarget(9)"});  // still map 6
    EXPECT_EQ(run(83), std::vector<std::string>{"findProp(5)"});
    freeSlot = -1;
    EXPECT_EQ(run(31), std::vector<std::string>{"slot(0, 0, 0, 0, 0, 220, 220, 255)"});
}

TEST_F(Presets, SmallPresetsByIdAndTheSwirlTask) {
    const struct {
        s32 id;
        std::vector<std::string> calls;
    } cases[] = {
        {1, {}},  // light preset N is left out
        {2, {"task(300, -1, 45, -1, 0, 0, 48, 255, 1)"}}, {3, {"task71()"}},
        {4, {"task30()"}}, {5, {"task72()"}}, {0, {}}, {6, {}},
    };
    for (const auto& c : cases) {
        calls.clear();
        effect_spawnSmallById(c.id, 9);
        EXPECT_EQ(calls, c.calls) << c.id;
    }
    const float* d = (const float*)((TimedTask*)taskBuffer)->data;
    const float fixed[12] = {35.0f, 35.0f, 60.0f, 34.0f, 30.0f, 50.0f, 0, 0, 0, -0.137f, 0.048f, 0.007f};
    for (int i = 0; i < 12; i++) {
        if (i >= 6 && i < 9) {
            EXPECT_GE(d[i], 0.0f);
            EXPECT_LE(d[i], 6.2831855f);
        } else {
            EXPECT_EQ(d[i], fixed[i]) << i;
        }
    }
}

TEST_F(Presets, ARandomSpawnPointStaysInItsPlacementsVolume) {
    Placement p = {};
    p.x = 100;
    p.y = 50;
    p.z = -200;
    p.sizeA = 40;
    p.sizeB = 30;
    p.sizeC = 10;
    const struct {
        const char* what;
        u8 shape;
        float yaw, top, base;
    } cases[] = {
        {"cylinder", PLACEMENT_CYLINDER, 0, 80, 50},
        {"sphere", PLACEMENT_SPHERE, 0, 90, 10},
        {"box", PLACEMENT_BOX, 0, 80, 50},
        {"box turned 90 degrees", PLACEMENT_BOX, 90.0f, 80, 50},
        {"gate", PLACEMENT_POINT, 0, 80, 20},
    };
    for (const auto& c : cases) {
        p.kindShape = c.shape;
        p.yaw = c.yaw;
        bool spread = false;
        for (int i = 0; i < 50; i++) {
            float x, z, top, base;
            placement_randomSpawnPoint(&p, &x, &z, &top, &base);
            EXPECT_EQ(top, c.top) << c.what;
            EXPECT_EQ(base, c.base) << c.what;
            float dx = x - p.x, dz = z - p.z;
            switch (c.shape) {
            case PLACEMENT_BOX:
                // Half-width 40 across, half-depth 10 along the heading.
                if (c.yaw == 0) {
                    EXPECT_LE(std::fabs(dx), 40.001f) << c.what;
                    EXPECT_LE(std::fabs(dz), 10.001f) << c.what;
                } else {
                    EXPECT_LE(std::fabs(dx), 10.01f) << c.what;
                    EXPECT_LE(std::fabs(dz), 40.01f) << c.what;
                }
                break;
            case PLACEMENT_POINT:
                EXPECT_EQ(dx, 0.0f);
                EXPECT_EQ(dz, 0.0f);
                break;
            default: EXPECT_LE(dx * dx + dz * dz, 40.0f * 40.0f + 0.01f) << c.what; break;
            }
            spread |= dx != 0.0f || dz != 0.0f;
        }
        EXPECT_EQ(spread, c.shape != PLACEMENT_POINT) << c.what;
    }
}

}  // namespace
