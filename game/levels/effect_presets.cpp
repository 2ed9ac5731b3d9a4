// The effect presets by number. A light placement makes its light and then
// runs preset n (1..88) on it; most presets hand the light to one creator
// of the light module with a row of fixed arguments, a few build the light
// effect themselves with a target record or a colour slot. The small presets
// (1..5) start an effect without a light.
#include "game/levels/effect_presets.h"

#include <cstring>

#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/Effects/Lamp/lamp_swing.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/Light/light_creators.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_callbacks.h"

#include "game/levels/prop_find.h"
#include "game/objects/fxpresets.h"
#include "port_os.h"
#include "port/port_calltrace.h"

namespace {

const s32 OWNER = EFFECT_OWNER_LEVEL;
const s32 LIST = EFFECT_LIST;
const s32 TIMER = 300;

enum : s32 {
    PRESET_MAP_SHIFTED_TARGETS = 6,  // the map whose target props are one further
    PRESET_TARGET_RECORD = 24,
    PRESET_COLOUR_DATA = 12,
    SWIRL_UPDATE = 45,
    SWIRL_DATA_FLOATS = 12,
};

// The six creation bytes of a light effect: flags, behaviour, the timer's
// two bytes (low first), class, spare.
void preset_params(u8* out, u8 flags, u8 behaviour, u8 lightClass) {
    out[0] = flags;
    out[1] = behaviour;
    out[2] = (u8)(TIMER & 0xFF);
    out[3] = (u8)(TIMER >> 8);
    out[4] = lightClass;
    out[5] = 0;
}

void preset_effectOfClass(Light* light, u8 flags, u8 lightClass) {
    u8 params[6];
    preset_params(params, flags, 255, lightClass);
    light_createEffect(params, light, 0, OWNER, LIST);
}

// The target record of the prop presets: {speed, rate, prop, prop x, y, z}.
struct PresetTarget {
    float speed;
    float rate;
    void* prop;
    float x, y, z;
};
static_assert(sizeof(PresetTarget) == PRESET_TARGET_RECORD);
static_assert(sizeof(PresetTarget) == sizeof(PropFxAnchor));

void preset_targetEffect(Light* light, const PresetTarget* target) {
    u8 params[6];
    preset_params(params, 0, 23, 0);
    LightEffect* e = light_createEffect(params, light, PRESET_TARGET_RECORD, OWNER, LIST);
    if (e != nullptr) memcpy(lightEffect_data(e), target, sizeof *target);
}

void preset_D(Light* l, s32) { light_spawnPresetD(l, OWNER, LIST); }
void preset_E(Light* l, s32) { light_spawnPresetE(l, OWNER, LIST); }
void preset_F(Light* l, s32) { light_spawnPresetF(l, OWNER, LIST); }
void preset_G(Light* l, s32) { light_spawnPresetG(l, OWNER, LIST); }
void preset_H(Light* l, s32) { light_spawnPresetH(l, OWNER, LIST); }
void preset_I(Light* l, s32) { light_spawnPresetI(l, OWNER, LIST); }
// Colour-pulse row 1 with no behaviour (255): the light keeps the row's colour.
void preset_J(Light* l, s32) { light_spawnColourPulse(l, 1, 22, 0, 255, TIMER, OWNER, LIST); }
void preset_L(Light* l, s32) { light_createStatic(l, 32, OWNER, LIST); }
void preset_M(Light* l, s32 id) { light_createFlashGroup(l, id - 56, OWNER, LIST); }
void preset_onLight(Light* l, s32) { fxobj_spawnOnLight(l); }
void preset_group(Light* l, s32 id) { fx_spawnPresetGroup(l, id == 17 ? 0 : 1, OWNER, LIST); }
void preset_groupById(Light* l, s32 id) { fx_spawnPresetGroup(l, id - 49, OWNER, LIST); }
void preset_classFromId(Light* l, s32 id) { preset_effectOfClass(l, 0, (u8)(id - 2)); }
void preset_flagsTwoClass(Light* l, s32 id) { preset_effectOfClass(l, 2, (u8)(id - 42)); }
void preset_storm(Light* l, s32 id) { light_spawnPresetC(l, id == 28 ? 1 : 2, 0, 2, TIMER, 13, OWNER, LIST); }

void preset_classRow(Light* l, s32 id) {
    static const u8 classes[5] = {10, 9, 12, 11, 13};  // ids 8..12
    preset_effectOfClass(l, 0, classes[id - 8]);
}

struct FlashRow {
    u8 id, a, b, c;
};
const FlashRow flashRows[] = {{14, 0, 0, 14}, {16, 0, 2, 14}, {20, 1, 0, 14}, {37, 1, 1, 14}, {40, 1, 3, 35},
                              {49, 1, 4, 14}, {62, 0, 5, 14}, {86, 0, 6, 14}, {87, 1, 7, 14}, {88, 1, 8, 14}};

void preset_flash(Light* l, s32 id) {
    for (const FlashRow& r : flashRows) {
        if (r.id != id) continue;
        LightEffect* e = light_spawnPresetA(l, r.a, r.b, r.c, OWNER, LIST);
        if (id == 16 && e != nullptr) levelFx_onLightA(e);
        return;
    }
}

struct FlickerRow {
    u8 id, n, k;
};
const FlickerRow flickerRows[] = {{23, 1, 6},  {29, 2, 6},  {30, 3, 6},  {35, 4, 6},  {36, 5, 6},  {45, 7, 6},
                                  {46, 9, 6},  {47, 10, 6}, {48, 11, 38}, {60, 15, 6}, {66, 17, 6}, {67, 18, 6},
                                  {68, 19, 6}, {76, 20, 6}, {78, 21, 6}, {79, 22, 6}};

void preset_flicker(Light* l, s32 id) {
    for (const FlickerRow& r : flickerRows)
        if (r.id == id) light_spawnPresetB(l, r.n, r.k, 0, TIMER, 2, OWNER, LIST);
}

const FlickerRow pulseRows[] = {{33, 1, 5},  {34, 2, 5}, {38, 3, 5}, {41, 4, 36},  {43, 5, 5},   {44, 6, 5},  {50, 7, 5},
                                {58, 8, 5},  {59, 9, 40}, {61, 10, 5}, {63, 11, 5}, {64, 12, 41}, {77, 13, 41}};

void preset_pulse(Light* l, s32 id) {
    for (const FlickerRow& r : pulseRows)
        if (r.id == id) light_spawnFlicker(l, r.n, r.k, TIMER, 0, OWNER, LIST);
}

void preset_sweep(Light* l, s32 id) {
    // Ids 24..27: rows (1, 23), (2, 24), (3, 25), (4, 26).
    s32 row = id - 23;
    light_spawnCycle(l, row, 22 + row, 2, TIMER, 12, -1, 0, -1, 1, 1, OWNER, LIST);
}

// Ids 31, 32 and 42: a colour slot, and a light effect that follows it.
void preset_colourSlot(Light* l, s32 id) {
    s32 slot = id == 42 ? colourslot_add(1, 100, 100, 100, 0.1f, 255, 100, 100)
                        : colourslot_add(0, 0, 0, 0, 0.0f, 220, 220, 255);
    // Without a free slot the effect would follow no slot of its own.
    if (slot < 0) return;
    LightEffect* e = light_createEffectFromArgs(l, 2, 16, TIMER, 0, PRESET_COLOUR_DATA, OWNER, LIST);
    if (e == nullptr) return;
    struct {
        s32 slot;
        float level;
        float rate;
    } data = {slot, 0.0f, id == 31 ? 90.0f : id == 32 ? 50.0f : 60.0f};
    static_assert(sizeof data == PRESET_COLOUR_DATA);
    memcpy(lightEffect_data(e), &data, sizeof data);
}

void preset_propTarget(Light* l, s32 id) {
    s32 n = game_currentMap == PRESET_MAP_SHIFTED_TARGETS ? id - 65 : id - 66;
    PresetTarget target;
    if (!prop_fxAnchor(n, &target)) return;
    preset_targetEffect(l, &target);
}

void preset_propById(Light* l, s32 id) {
    Prop* prop = prop_findById(id - 78);
    if (prop == nullptr) return;
    PresetTarget target = {-400.0f, 4.0f, prop, (float)prop->position[0], (float)prop->position[1],
                           (float)prop->position[2]};
    preset_targetEffect(l, &target);
}

// The function of preset id (1..88).
constexpr EffectPresetFn preset_for(s32 id) {
    switch (id) {
    case 1: return preset_D;
    case 2: return preset_E;
    case 3: case 4: case 5: case 6: return preset_classFromId;
    case 7: return preset_F;
    case 8: case 9: case 10: case 11: case 12: return preset_classRow;
    case 13: return preset_G;
    case 14: case 16: case 20: case 37: case 40: case 49: case 62: case 86: case 87: case 88: return preset_flash;
    case 15: return preset_H;
    case 17: case 18: return preset_group;
    case 19: return preset_onLight;
    case 21: return preset_I;
    case 22: case 65: return preset_J;
    case 23: case 29: case 30: case 35: case 36: case 45: case 46: case 47: case 48: case 60: case 66: case 67:
    case 68: case 76: case 78: case 79: return preset_flicker;
    case 24: case 25: case 26: case 27: return preset_sweep;
    case 28: case 55: return preset_storm;
    case 31: case 32: case 42: return preset_colourSlot;
    case 33: case 34: case 38: case 41: case 43: case 44: case 50: case 58: case 59: case 61: case 63: case 64:
    case 77: return preset_pulse;
    case 39: return preset_L;
    case 51: case 52: case 53: case 54: return preset_groupById;
    case 56: case 57: return preset_M;
    case 69: case 70: case 71: case 72: return preset_flagsTwoClass;
    case 73: case 74: case 75: return preset_propTarget;
    case 80: case 81: case 82: case 83: case 84: case 85: return preset_propById;
    default: return nullptr;
    }
}

void small_presetN(s32 id, s32 argument) { light_spawnPresetN(id, argument); }
void small_task71(s32, s32) { smallPreset_task71(); }
void small_task30(s32, s32) { smallPreset_task30(); }
void small_task72(s32, s32) { smallPreset_task72(); }

}  // namespace

// Every id has a function: constant-initialised from preset_for.
const EffectPresetFn effectPresetTable[EFFECT_PRESETS] = {
    preset_for(1), preset_for(2), preset_for(3), preset_for(4), preset_for(5), preset_for(6), preset_for(7), preset_for(8),
    preset_for(9), preset_for(10), preset_for(11), preset_for(12), preset_for(13), preset_for(14), preset_for(15), preset_for(16),
    preset_for(17), preset_for(18), preset_for(19), preset_for(20), preset_for(21), preset_for(22), preset_for(23), preset_for(24),
    preset_for(25), preset_for(26), preset_for(27), preset_for(28), preset_for(29), preset_for(30), preset_for(31), preset_for(32),
    preset_for(33), preset_for(34), preset_for(35), preset_for(36), preset_for(37), preset_for(38), preset_for(39), preset_for(40),
    preset_for(41), preset_for(42), preset_for(43), preset_for(44), preset_for(45), preset_for(46), preset_for(47), preset_for(48),
    preset_for(49), preset_for(50), preset_for(51), preset_for(52), preset_for(53), preset_for(54), preset_for(55), preset_for(56),
    preset_for(57), preset_for(58), preset_for(59), preset_for(60), preset_for(61), preset_for(62), preset_for(63), preset_for(64),
    preset_for(65), preset_for(66), preset_for(67), preset_for(68), preset_for(69), preset_for(70), preset_for(71), preset_for(72),
    preset_for(73), preset_for(74), preset_for(75), preset_for(76), preset_for(77), preset_for(78), preset_for(79), preset_for(80),
    preset_for(81), preset_for(82), preset_for(83), preset_for(84), preset_for(85), preset_for(86), preset_for(87), preset_for(88),
};

const EffectSmallPresetFn effectSmallPresetTable[EFFECT_SMALL_PRESETS] = {small_presetN, effectPreset_swirl,
                                                                         small_task71, small_task30, small_task72};

void effect_spawnById(Light* light, s32 id) {
    if (id < 1 || id > EFFECT_PRESETS) return;
    EffectPresetFn fn = effectPresetTable[id - 1];
    if (fn != nullptr) fn(light, id);
}

void effect_spawnSmallById(s32 id, s32 argument) {
    if (id < 1 || id > EFFECT_SMALL_PRESETS) return;
    EffectSmallPresetFn fn = effectSmallPresetTable[id - 1];
    if (fn != nullptr) fn(id, argument);
}

// Not math_randomBelow: the draw is scaled by the OS count, as the level modules draw.
u32 effect_randomProduct() { return port_os_get_count() * port_traced_random_next(); }

float effect_randomFraction() { return (float)(effect_randomProduct() & 0xFFFF) / 65535.0f; }

void effectPreset_swirl(s32, s32) {
    TimedTask* task = task_create(TIMER, -1, SWIRL_UPDATE, -1, 0, 0, SWIRL_DATA_FLOATS * 4, OWNER, LIST);
    if (task == nullptr) return;
    float data[SWIRL_DATA_FLOATS] = {35.0f, 35.0f, 60.0f, 34.0f, 30.0f, 50.0f, 0.0f, 0.0f, 0.0f, -0.137f, 0.048f, 0.007f};
    for (s32 i = 6; i < 9; i++) data[i] = effect_randomFraction() * MATH_TWO_PI;
    memcpy(task->data, data, sizeof data);
}

void placement_randomSpawnPoint(const Placement* p, float* x, float* z, float* top, float* base) {
    switch (p->kindShape & PLACEMENT_SHAPE_MASK) {
    case PLACEMENT_CYLINDER:
    case PLACEMENT_SPHERE: {
        float angle = effect_randomFraction() * MATH_TWO_PI;
        float d = effect_randomFraction() * p->sizeA;
        *x = p->x + math_cosf(angle) * d;
        *z = p->z - math_sinf(angle) * d;
        bool sphere = (p->kindShape & PLACEMENT_SHAPE_MASK) == PLACEMENT_SPHERE;
        *top = (float)(p->y + (sphere ? p->sizeA : p->sizeB));
        *base = (float)(sphere ? p->y - p->sizeA : p->y);
        return;
    }
    case PLACEMENT_BOX: {
        float b = p->yaw * MATH_DEG_TO_RAD;
        float a = -p->sizeC + effect_randomFraction() * 2.0f * p->sizeC;
        float w = -p->sizeA + effect_randomFraction() * 2.0f * p->sizeA;
        float s = math_sinf(b), c = math_cosf(b);
        *x = p->x + s * a + c * w;
        *z = p->z + c * a - s * w;
        *top = (float)(p->y + p->sizeB);
        *base = (float)p->y;
        return;
    }
    default:  // a gate: on its axis
        *x = p->x;
        *z = p->z;
        *top = (float)(p->y + p->sizeB);
        *base = (float)(p->y - p->sizeB);
        return;
    }
}

