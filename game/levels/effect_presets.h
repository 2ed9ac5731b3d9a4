// Effects by number: the 88 presets that a light placement attaches to its
// light, the five small presets of the small-light placements, and the
// random point in a placement's volume that the emitters spawn at.
#pragma once

#include "port.h"

struct Light;
struct Placement;

enum : s32 {
    EFFECT_PRESETS = 88,        // ids 1..88
    EFFECT_SMALL_PRESETS = 5,   // ids 1..5
    EFFECT_OWNER_LEVEL = 255,   // the owner tag of the presets' objects
    EFFECT_LIST = 1,
};

typedef void (*EffectPresetFn)(Light* light, s32 id);
typedef void (*EffectSmallPresetFn)(s32 id, s32 argument);

extern const EffectPresetFn effectPresetTable[EFFECT_PRESETS];
extern const EffectSmallPresetFn effectSmallPresetTable[EFFECT_SMALL_PRESETS];

// Ids outside 1..88 do nothing.
void effect_spawnById(Light* light, s32 id);
// Ids outside 1..5 do nothing.
void effect_spawnSmallById(s32 id, s32 argument);
// Small preset 2: a timed swirl task with random phases.
void effectPreset_swirl(s32 id, s32 argument);
// The random integer of the level and effect modules: the virtual counter
// times the next random value (32 bits).
u32 effect_randomProduct();
// A random float in [0, 1]: the product's low 16 bits over 65535.
float effect_randomFraction();
// A random horizontal point in the placement's base area and the heights
// of the volume's top and base.
void placement_randomSpawnPoint(const Placement* p, float* x, float* z, float* top, float* base);

struct LightEffect;
// The level's hook for the light effect of preset 16 (left out: not given).
void levelFx_onLightA(LightEffect* effect);
