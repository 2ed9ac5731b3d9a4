// Level services of modules still to come that the placements and the level
// set-up call.
#pragma once

#include "port.h"

struct Placement;

enum : s32 {
    PLACEMENT_EMITTERS = 6,
};
typedef void (*PlacementEmitterFn)(float valueB, Placement* p, u8* progress, s32 a);
// The emitter handlers by a placement's value A.
extern const PlacementEmitterFn PlacementEmitterTable[PLACEMENT_EMITTERS];

void objClass6_fromPlacement(Placement* p);
