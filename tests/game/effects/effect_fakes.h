// What the recorders of the effect tests hand back.
#pragma once

#include "game/Effects/PresetBurst/burst.h"
#include "game/particles/light_record.h"
#include "port.h"

struct EffectFakes {
    Light lights[8];
    s32 lightCount;
    bool refuseLight;
    float floor;          // the flat floor's height
    void* quad;           // what quad_spawnAttached hands back
};
extern EffectFakes fakes;
