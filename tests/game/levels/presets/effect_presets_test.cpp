// The effect presets by id: each id reaches its creator with its row of
// arguments (recorded by fakes of the light module, the colour slots, the
// prop search and the task list), ids outside the tables do nothing, the
// target and colour-slot presets write their records into the effect they
// made, and the random spawn point of each placement shape stays in its
// volume.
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
#include "game/Effects/Light/light_creators.h"
#include "game/flow/lifecycle.h"
#include "game/levels/effect_presets.h"
#include "game/levels/level_callbacks.h"

#include "game/levels/prop_find.h"
#include "port_ram.h"

namespace {

std::vector<std::string> calls;
// The effect the fakes of the creators hand back (null when refused), with
// room for its parameter block.
struct {
    LightEffect e;
    u8 data[32];
} effect;
bool refuse = false;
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

LightEffect* made() { return refuse ? nullptr : &effect.e; }

}  // namespace

void light_spawnPresetD(Light*, s32 o, s32 l) { calls.push_back(call("D", {o, l})); }
void light_spawnPresetE(Light*, s32 o, s32 l) { calls.push_back(call("E", {o, l})); }
void light_spawnPresetF(Light*, s32 o, s32 l) { calls.push_back(call("F", {o, l})); }
void light_spawnPresetG(Light*, s32 o, s32 l) { calls.push_back(call("G", {o, l})); }
void light_spawnPresetH(Light*, s32 o, s32 l) { calls.push_back(call("H", {o, l})); }
void light_spawnPresetI(Light*, s32 o, s32 l) { calls.push_back(call("I", {o, l})); }
LightEffect* light_spawnPresetA(Light*, s32 a, s32 b, s32 c, s32 o, s32 l) {
    calls.push_back(call("A", {a, b, c, o, l}));
    return made();
}
void light_spawnPresetB(Light*, s32 n, s32 k, s32 f, s32 t, s32 b, s32 o, s32 l) {
    calls.push_back(call("B", {n, k, f, t, b, o, l}));
}
void light_spawnPresetC(Light*, s32 n, s32 k, s32 f, s32 t, s32 b, s32 o, s32 l) {
    calls.push_back(call("C", {n, k, f, t, b, o, l}));
}
LightEffect* light_spawnColourPulse(Light*, s32 a, s32 b, s32 c, s32 d, s32 t, s32 o, s32 l) {
    calls.push_back(call("J", {a, b, c, d, t, o, l}));
    return made();
}
LightEffect* light_spawnCycle(Light*, s32 a, s32 b, s32 c, s32 t, s32 d, s32 e, s32 f, s32 g, s32 h, s32 i, s32 o,
                              s32 l) {
    calls.push_back(call("K", {a, b, c, t, d, e, f, g, h, i, o, l}));
    return made();
}
LightEffect* light_createStatic(Light*, s32 a, s32 o, s32 l) {
    calls.push_back(call("L", {a, o, l}));
    return made();
}
LightEffect* light_createFlashGroup(Light*, s32 n, s32 o, s32 l) {
    calls.push_back(call("M", {n, o, l}));
    return made();
}
void light_spawnPresetN(s32 id, s32 arg) { calls.push_back(call("N", {id, arg})); }
LightEffect* light_spawnFlicker(Light*, s32 n, s32 k, s32 t, s32 f, s32 o, s32 l) {
    calls.push_back(call("flicker", {n, k, t, f, o, l}));
    return made();
}
LightEffect* light_createEffect(const u8* p, Light*, s32 extra, s32 o, s32 l) {
    calls.push_back(call("effect", {p[0], p[1], p[2] | p[3] << 8, p[4], p[5], extra, o, l}));
    return made();
}
LightEffect* light_createEffectFromArgs(Light*, s32 f, s32 b, s32 t, s32 c, s32 extra, s32 o, s32 l) {
    calls.push_back(call("effectArgs", {f, b, t, c, extra, o, l}));
    return made();
}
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
void levelFx_onLightA(LightEffect* e) { calls.push_back(e == &effect.e ? "onLightA(effect)" : "onLightA(?)"); }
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
        calls.clear();
        refuse = false;
        freeSlot = 3;
        propExists = true;
        game_currentMap = 1;
        memset(&effect, 0, sizeof effect);
        math_randomSeed(77);
    }
    void TearDown() override { game_currentMap = 0; }
    std::vector<std::string> run(s32 id) {
        calls.clear();
        effect_spawnById((Light*)&effect, id);
        return calls;
    }
};

TEST_F(Presets, EachIdReachesItsCreatorWithItsRow) {
    const struct {
        s32 id;
        std::vector<std::string> calls;
    } cases[] = {
        {1, {"D(255, 1)"}},
        {2, {"E(255, 1)"}},
        {3, {"effect(0, 255, 300, 1, 0, 0, 255, 1)"}},
        {6, {"effect(0, 255, 300, 4, 0, 0, 255, 1)"}},
        {7, {"F(255, 1)"}},
        {8, {"effect(0, 255, 300, 10, 0, 0, 255, 1)"}},
        {9, {"effect(0, 255, 300, 9, 0, 0, 255, 1)"}},
        {12, {"effect(0, 255, 300, 13, 0, 0, 255, 1)"}},
        {13, {"G(255, 1)"}},
        {14, {"A(0, 0, 14, 255, 1)"}},
        {15, {"H(255, 1)"}},
        {16, {"A(0, 2, 14, 255, 1)", "onLightA(effect)"}},
        {17, {"group(0, 255, 1)"}},
        {18, {"group(1, 255, 1)"}},
        {19, {"onLight()"}},
        {21, {"I(255, 1)"}},
        {22, {"J(1, 22, 0, 255, 300, 255, 1)"}},
        {65, {"J(1, 22, 0, 255, 300, 255, 1)"}},
        {23, {"B(1, 6, 0, 300, 2, 255, 1)"}},
        {48, {"B(11, 38, 0, 300, 2, 255, 1)"}},
        {79, {"B(22, 6, 0, 300, 2, 255, 1)"}},
        {24, {"K(1, 23, 2, 300, 12, -1, 0, -1, 1, 1, 255, 1)"}},
        {27, {"K(4, 26, 2, 300, 12, -1, 0, -1, 1, 1, 255, 1)"}},
        {28, {"C(1, 0, 2, 300, 13, 255, 1)"}},
        {55, {"C(2, 0, 2, 300, 13, 255, 1)"}},
        {33, {"flicker(1, 5, 300, 0, 255, 1)"}},
        {41, {"flicker(4, 36, 300, 0, 255, 1)"}},
        {59, {"flicker(9, 40, 300, 0, 255, 1)"}},
        {77, {"flicker(13, 41, 300, 0, 255, 1)"}},
        {37, {"A(1, 1, 14, 255, 1)"}},
        {40, {"A(1, 3, 35, 255, 1)"}},
        {88, {"A(1, 8, 14, 255, 1)"}},
        {39, {"L(32, 255, 1)"}},
        {51, {"group(2, 255, 1)"}},
        {54, {"group(5, 255, 1)"}},
        {56, {"M(0, 255, 1)"}},
        {57, {"M(1, 255, 1)"}},
        {69, {"effect(2, 255, 300, 27, 0, 0, 255, 1)"}},
        {72, {"effect(2, 255, 300, 30, 0, 0, 255, 1)"}},
        {73, {"propTarget(7)", "effect(0, 23, 300, 0, 0, 24, 255, 1)"}},
        {75, {"propTarget(9)", "effect(0, 23, 300, 0, 0, 24, 255, 1)"}},
        {80, {"findProp(2)", "effect(0, 23, 300, 0, 0, 24, 255, 1)"}},
        {85, {"findProp(7)", "effect(0, 23, 300, 0, 0, 24, 255, 1)"}},
        {31, {"slot(0, 0, 0, 0, 0, 220, 220, 255)", "effectArgs(2, 16, 300, 0, 12, 255, 1)"}},
        {42, {"slot(1, 100, 100, 100, 1, 255, 100, 100)", "effectArgs(2, 16, 300, 0, 12, 255, 1)"}},
        {0, {}},
        {89, {}},
        {-1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.id), c.calls) << "preset " << c.id;
    // Every id of the table has a function.
    for (s32 id = 1; id <= EFFECT_PRESETS; id++) EXPECT_FALSE(run(id).empty()) << id;
}

TEST_F(Presets, TargetAndSlotPresetsFillTheEffectTheyMade) {
    // Map 6 targets one prop further.
    game_currentMap = 6;
    EXPECT_EQ(run(73)[0], "propTarget(8)");
    const u8* data = lightEffect_data(&effect.e);
    EXPECT_EQ(data[0], 0x11);
    EXPECT_EQ(data[23], 0x11);

    prop.position[0] = 10;
    prop.position[1] = -20;
    prop.position[2] = 30;
    run(81);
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

    run(32);
    s32 slot;
    memcpy(&slot, data, 4);
    memcpy(f, data + 4, 8);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 50.0f);

    // No prop, no effect; no free colour slot, no effect following it.
    propExists = false;
    EXPECT_EQ(run(74), std::vector<std::string>{"propTarget(9)"});  // still map 6
    EXPECT_EQ(run(83), std::vector<std::string>{"findProp(5)"});
    freeSlot = -1;
    EXPECT_EQ(run(31), std::vector<std::string>{"slot(0, 0, 0, 0, 0, 220, 220, 255)"});
    // A refused effect is left alone.
    refuse = true;
    propExists = true;
    freeSlot = 2;
    memset(&effect, 0, sizeof effect);
    run(80);
    run(42);
    EXPECT_EQ(data[0], 0);
}

TEST_F(Presets, SmallPresetsByIdAndTheSwirlTask) {
    const struct {
        s32 id;
        std::vector<std::string> calls;
    } cases[] = {
        {1, {"N(1, 9)"}}, {2, {"task(300, -1, 45, -1, 0, 0, 48, 255, 1)"}}, {3, {"task71()"}},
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
