#pragma once

#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/Splat/splat.h"
#include "port.h"

enum : s32 { PICKUP_FAKE_SPLATS = 8 };

struct PickupFakes {
    s32 lives;       // what player_getStat answers
    float boxWidth;  // every character's effect-box width
    s32 zoomOff;
    s32 fadeAlpha;
    Splat splats[PICKUP_FAKE_SPLATS];  // kind 0: never an object, object_kill passes them by
    s32 splatCount;
    alignas(8) u8 effect[MODELFX_FIXED_SIZE + 64];
};
extern PickupFakes pickup_fakes;
void pickup_fakes_reset();
