// What the recorders of the effect tests hand back.
#pragma once

#include "game/Effects/PresetBurst/burst.h"
#include "port.h"

struct EffectFakes {
    float floor;          // the flat floor's height
    void* quad;           // what quad_spawnAttached hands back
};
extern EffectFakes fakes;
