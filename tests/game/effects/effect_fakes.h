// What the stand-ins of the effect tests hand back, and a reader of the
// preset particle systems the effects make.
#pragma once

#include <string>
#include <vector>

#include "game/Effects/PresetBurst/burst.h"
#include "port.h"

struct EffectFakes {
    void* quad;   // what quad_spawnFromWords hands back
};
extern EffectFakes fakes;

// The level's collision map: a flat floor at `height` (y) 16000 across round
// the origin, which the real ground searches find. Call after fx_resetWorld
// (the map lies in the game heap).
void fx_useFloor(float height);

// The preset particle systems made (particle_spawnSystemPreset), oldest
// first, as "system preset v X,Y,Z life L byte A G S M P n N marks K row R
// F R D owner O list L": velocity, life, alpha, gravity, size, mark and
// splash scales, elements, the ground marks, material, fade start and rate,
// draw word.
std::vector<std::string> fx_presetSystems();
