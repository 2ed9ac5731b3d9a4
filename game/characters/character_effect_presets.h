// The fifteen canned visual effects spawned at a character (blood, sparks,
// impacts, a light, particle sets, a timed task).
#pragma once

#include "port.h"

struct Character;

enum : s32 {
    EFFECT_PRESETS = 15,
    EFFECT_PRESET_PARAMETERS = 5,  // the words a caller's parameter block may hold
};

// The points the preset handlers read, written before each handler runs:
// the character's previous position and a copy of the last impact point.
struct EffectOrigin {
    float previous[3];
    float impact[3];
};
extern EffectOrigin character_effectOrigin;
// The last impact point, written by the missiles when they strike.
extern float character_lastImpactPoint[3];
// Bit s: character s was caught by the last missile explosion.
extern u32 character_hitMask;

// Spawns preset `index` at the character; an index above 14 does nothing.
// `parameters` holds the words the handler reads (null: all 0).
void character_spawnEffectPreset(Character* ch, s32 index, const s32* parameters);
