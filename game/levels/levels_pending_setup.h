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
// (kind, count, phase, height; two floats; four values; six 127 bytes).
void deformWave_attach(s32 a, s32 b, s32 c, s32 d, float e, float f, s32 g, s32 h, s32 i, s32 j);
void deformCurve_create(s32 kind, s32 points);
