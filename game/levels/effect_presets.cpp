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

// Turns a preset number into one call through effectPresetTable; ids that share a routine are told
// apart there by arithmetic on the id or by a search in a small row table. Routines whose effect
// needs data of its own fill a local record, create the effect with that many extra bytes and copy
// the record in only if creation gave one. The small presets go through a second table in the same
// way. The random helpers at the end supply the swirl's phases and the spawn points inside a
// placement.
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
    // 300 is 0x012C, so the two timer bytes are 0x2C and 0x01.
    out[2] = (u8)(TIMER & 0xFF);
    out[3] = (u8)(TIMER >> 8);
    out[4] = lightClass;
    out[5] = 0;
}

void preset_effectOfClass(Light* light, u8 flags, u8 lightClass) {
    u8 params[6];
    // 255 selects no behaviour, so only the flags and the class vary between callers.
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
// Five floats take 20 of the 24 bytes, which leaves 4 for the pointer, so this builds only where
// pointers are 32 bits wide. Both asserts guard the raw copies of this record.
static_assert(sizeof(PresetTarget) == PRESET_TARGET_RECORD);
static_assert(sizeof(PresetTarget) == sizeof(PropFxAnchor));

void preset_targetEffect(Light* light, const PresetTarget* target) {
    u8 params[6];
    preset_params(params, 0, 23, 0);
    LightEffect* e = light_createEffect(params, light, PRESET_TARGET_RECORD, OWNER, LIST);
    // The copy fills exactly the PRESET_TARGET_RECORD bytes asked for above; when no effect was
    // made there is nowhere to copy to.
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
// Ids 56 and 57 become flash groups 0 and 1.
void preset_M(Light* l, s32 id) { light_createFlashGroup(l, id - 56, OWNER, LIST); }
void preset_onLight(Light* l, s32) { fxobj_spawnOnLight(l); }
// Ids 17 and 18 take groups 0 and 1; preset_groupById carries on with 2..5 for ids 51..54.
void preset_group(Light* l, s32 id) { fx_spawnPresetGroup(l, id == 17 ? 0 : 1, OWNER, LIST); }
void preset_groupById(Light* l, s32 id) { fx_spawnPresetGroup(l, id - 49, OWNER, LIST); }
// Ids 3..6 give classes 1..4.
void preset_classFromId(Light* l, s32 id) { preset_effectOfClass(l, 0, (u8)(id - 2)); }
// Ids 69..72 give classes 27..30, with flags 2.
void preset_flagsTwoClass(Light* l, s32 id) { preset_effectOfClass(l, 2, (u8)(id - 42)); }
// Id 28 passes 1; the other id routed here, 55, passes 2.
void preset_storm(Light* l, s32 id) { light_spawnPresetC(l, id == 28 ? 1 : 2, 0, 2, TIMER, 13, OWNER, LIST); }

void preset_classRow(Light* l, s32 id) {
    static const u8 classes[5] = {10, 9, 12, 11, 13};  // ids 8..12
    // The index stays inside the array only for ids 8..12, so effectPresetTable must not send
    // another id here without a longer array.
    preset_effectOfClass(l, 0, classes[id - 8]);
}

struct FlashRow {
    u8 id, a, b, c;
};
const FlashRow flashRows[] = {{14, 0, 0, 14}, {16, 0, 2, 14}, {20, 1, 0, 14}, {37, 1, 1, 14}, {40, 1, 3, 35},
                              {49, 1, 4, 14}, {62, 0, 5, 14}, {86, 0, 6, 14}, {87, 1, 7, 14}, {88, 1, 8, 14}};

// An id without a row does nothing, so a new flash preset needs both its entry in
// effectPresetTable and a row in flashRows.
void preset_flash(Light* l, s32 id) {
    for (const FlashRow& r : flashRows) {
        if (r.id != id) continue;
        LightEffect* e = light_spawnPresetA(l, r.a, r.b, r.c, OWNER, LIST);
        // Preset 16 alone passes its effect on to the level's hook, and only when one was made, so
        // the hook is not given null.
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

// Goes through light_spawnPresetB; light_spawnFlicker is what preset_pulse calls, so the routine
// names and the creator names do not line up. Id 48 is the one row here whose k is not 6.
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
    // The slot is taken before the effect is made because its index goes into the effect's data.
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
    // Ids 73..75 ask for anchors 7..9, or 8..10 on the map with shifted targets.
    s32 n = game_currentMap == PRESET_MAP_SHIFTED_TARGETS ? id - 65 : id - 66;
    PresetTarget target;
    // target is not initialised before this call, so it may be used only when the call reports
    // success.
    if (!prop_fxAnchor(n, &target)) return;
    preset_targetEffect(l, &target);
}

void preset_propById(Light* l, s32 id) {
    // Ids 80..85 look up props 2..7.
    Prop* prop = prop_findById(id - 78);
    if (prop == nullptr) return;
    // The prop's position is copied as it is at this moment, converted to float, next to the
    // pointer to the prop itself.
    PresetTarget target = {-400.0f, 4.0f, prop, (float)prop->position[0], (float)prop->position[1],
                           (float)prop->position[2]};
    preset_targetEffect(l, &target);
}

void small_presetN(s32 id, s32 argument) { light_spawnPresetN(id, argument); }
// This wrapper and the two after it ignore both arguments; they exist to fit the table's function
// type.
void small_task71(s32, s32) { smallPreset_task71(); }
void small_task30(s32, s32) { smallPreset_task30(); }
void small_task72(s32, s32) { smallPreset_task72(); }

}  // namespace

// The routine of each preset id (1..88), at index id - 1.
const EffectPresetFn effectPresetTable[EFFECT_PRESETS] = {
    /*  1 */ preset_D,
    /*  2 */ preset_E,
    /*  3 */ preset_classFromId,
    /*  4 */ preset_classFromId,
    /*  5 */ preset_classFromId,
    /*  6 */ preset_classFromId,
    /*  7 */ preset_F,
    /*  8 */ preset_classRow,
    /*  9 */ preset_classRow,
    /* 10 */ preset_classRow,
    /* 11 */ preset_classRow,
    /* 12 */ preset_classRow,
    /* 13 */ preset_G,
    /* 14 */ preset_flash,
    /* 15 */ preset_H,
    /* 16 */ preset_flash,
    /* 17 */ preset_group,
    /* 18 */ preset_group,
    /* 19 */ preset_onLight,
    /* 20 */ preset_flash,
    /* 21 */ preset_I,
    /* 22 */ preset_J,
    /* 23 */ preset_flicker,
    /* 24 */ preset_sweep,
    /* 25 */ preset_sweep,
    /* 26 */ preset_sweep,
    /* 27 */ preset_sweep,
    /* 28 */ preset_storm,
    /* 29 */ preset_flicker,
    /* 30 */ preset_flicker,
    /* 31 */ preset_colourSlot,
    /* 32 */ preset_colourSlot,
    /* 33 */ preset_pulse,
    /* 34 */ preset_pulse,
    /* 35 */ preset_flicker,
    /* 36 */ preset_flicker,
    /* 37 */ preset_flash,
    /* 38 */ preset_pulse,
    /* 39 */ preset_L,
    /* 40 */ preset_flash,
    /* 41 */ preset_pulse,
    /* 42 */ preset_colourSlot,
    /* 43 */ preset_pulse,
    /* 44 */ preset_pulse,
    /* 45 */ preset_flicker,
    /* 46 */ preset_flicker,
    /* 47 */ preset_flicker,
    /* 48 */ preset_flicker,
    /* 49 */ preset_flash,
    /* 50 */ preset_pulse,
    /* 51 */ preset_groupById,
    /* 52 */ preset_groupById,
    /* 53 */ preset_groupById,
    /* 54 */ preset_groupById,
    /* 55 */ preset_storm,
    /* 56 */ preset_M,
    /* 57 */ preset_M,
    /* 58 */ preset_pulse,
    /* 59 */ preset_pulse,
    /* 60 */ preset_flicker,
    /* 61 */ preset_pulse,
    /* 62 */ preset_flash,
    /* 63 */ preset_pulse,
    /* 64 */ preset_pulse,
    /* 65 */ preset_J,
    /* 66 */ preset_flicker,
    /* 67 */ preset_flicker,
    /* 68 */ preset_flicker,
    /* 69 */ preset_flagsTwoClass,
    /* 70 */ preset_flagsTwoClass,
    /* 71 */ preset_flagsTwoClass,
    /* 72 */ preset_flagsTwoClass,
    /* 73 */ preset_propTarget,
    /* 74 */ preset_propTarget,
    /* 75 */ preset_propTarget,
    /* 76 */ preset_flicker,
    /* 77 */ preset_pulse,
    /* 78 */ preset_flicker,
    /* 79 */ preset_flicker,
    /* 80 */ preset_propById,
    /* 81 */ preset_propById,
    /* 82 */ preset_propById,
    /* 83 */ preset_propById,
    /* 84 */ preset_propById,
    /* 85 */ preset_propById,
    /* 86 */ preset_flash,
    /* 87 */ preset_flash,
    /* 88 */ preset_flash,
};

// The position in this list is the preset id less one, so reordering it renumbers the small
// presets.
const EffectSmallPresetFn effectSmallPresetTable[EFFECT_SMALL_PRESETS] = {small_presetN, effectPreset_swirl,
                                                                         small_task71, small_task30, small_task72};

void effect_spawnById(Light* light, s32 id) {
    if (id < 1 || id > EFFECT_PRESETS) return;
    // Ids start at 1 and the table at 0. The id is still passed on, since the shared routines work
    // out their row or class from it.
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

// Dividing by 65535 rather than 65536 lets 1.0 itself come out; low bits of 0x8000 give about
// 0.500008.
float effect_randomFraction() { return (float)(effect_randomProduct() & 0xFFFF) / 65535.0f; }

void effectPreset_swirl(s32, s32) {
    TimedTask* task = task_create(TIMER, -1, SWIRL_UPDATE, -1, 0, 0, SWIRL_DATA_FLOATS * 4, OWNER, LIST);
    if (task == nullptr) return;
    float data[SWIRL_DATA_FLOATS] = {35.0f, 35.0f, 60.0f, 34.0f, 30.0f, 50.0f, 0.0f, 0.0f, 0.0f, -0.137f, 0.048f, 0.007f};
    // Entries 6..8 are the zeros in the row above; each gets its own angle from 0 to a full turn,
    // so that swirls do not all start alike.
    for (s32 i = 6; i < 9; i++) data[i] = effect_randomFraction() * MATH_TWO_PI;
    memcpy(task->data, data, sizeof data);
}

void placement_randomSpawnPoint(const Placement* p, float* x, float* z, float* top, float* base) {
    switch (p->kindShape & PLACEMENT_SHAPE_MASK) {
    case PLACEMENT_CYLINDER:
    case PLACEMENT_SPHERE: {
        float angle = effect_randomFraction() * MATH_TWO_PI;
        // The distance is drawn evenly along the radius, not over the area, so points gather
        // toward the centre: about half fall within half the radius, a quarter of the disc.
        float d = effect_randomFraction() * p->sizeA;
        *x = p->x + math_cosf(angle) * d;
        *z = p->z - math_sinf(angle) * d;
        // A sphere reaches sizeA above and below its centre, a cylinder stands on y and rises by
        // sizeB. A sphere at y 100 with sizeA 50 gives top 150 and base 50.
        bool sphere = (p->kindShape & PLACEMENT_SHAPE_MASK) == PLACEMENT_SPHERE;
        *top = (float)(p->y + (sphere ? p->sizeA : p->sizeB));
        *base = (float)(sphere ? p->y - p->sizeA : p->y);
        return;
    }
    case PLACEMENT_BOX: {
        float b = p->yaw * MATH_DEG_TO_RAD;
        // sizeC and sizeA are half-widths: a fraction of 0.25 with sizeC 40 gives -40 + 20 = -20.
        float a = -p->sizeC + effect_randomFraction() * 2.0f * p->sizeC;
        float w = -p->sizeA + effect_randomFraction() * 2.0f * p->sizeA;
        // Turns the offset by the yaw: at 0 degrees it is (w, a) in x and z, at 90 degrees (a,
        // -w).
        float s = math_sinf(b), c = math_cosf(b);
        *x = p->x + s * a + c * w;
        *z = p->z + c * a - s * w;
        *top = (float)(p->y + p->sizeB);
        *base = (float)p->y;
        return;
    }
    // No random draw is made here, and sizeB reaches both ways from y, where the box uses it
    // upward only.
    default:  // a gate: on its axis
        *x = p->x;
        *z = p->z;
        *top = (float)(p->y + p->sizeB);
        *base = (float)(p->y - p->sizeB);
        return;
    }
}

