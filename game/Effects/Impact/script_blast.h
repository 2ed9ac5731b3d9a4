// The scripted blast that the effect broadcast starts at a point.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

enum : s32 { SCRIPT_BLAST_PIECES = 15 };

// A piece of the blast: unit direction on the ground, distance from the
// point and its ring (1 inner, 2 outer).
struct BlastDebrisRow {
    float dx, dz;
    float distance;
    s32 ring;
};
static_assert(sizeof(BlastDebrisRow) == 16);
extern const BlastDebrisRow BlastDebrisTable[SCRIPT_BLAST_PIECES];
extern const float BlastRingSpeeds[2][2];

void fx_spawnScriptBlast(const Vec3f* position, s32 ownerTag, s32 list);
