// Tumbling shards: a lit, late-drawn solid shard (kind 85) that fades at the
// end of its life, falls under gravity with drag on all three axes and turns
// about its own three axes; and the cone burst that throws a number of them
// from one point. The shard's update row 1 and matrix row 1 are theirs.
#pragma once

#include <cstddef>

#include "game/Effects/Shard/shard.h"
#include "game/core/math_vec.h"
#include "port.h"

// The tumbling shard's data behind the shard (56 bytes): the fade words that
// shard_fade reads, then the flight.
struct ShardTumble {
    ShardFade fade;      // 0: start 12, rate 21
    ShardFlight flight;  // 8
};
static_assert(offsetof(ShardTumble, flight) == 8);
static_assert(sizeof(ShardTumble) == 56);

// The record of burst_linesInCone, in its field order (min and range pairs).
struct BurstLineParams {
    s32 countMin, countRange;      // 0: a count of 0 spawns nothing
    Vec3f origin;                  // 8
    float scaleMin, scaleRange;    // 20
    s16 yawMin, yawRange;          // 28: byte angles
    s16 pitchMin, pitchRange;      // 32
    float speedMin, speedRange;    // 36
    float spin;                    // 44: spin x and z are drawn in [-spin, spin)
    float gravityMin, gravityRange;  // 48
    float drag;                    // 56: per tick, on all three velocity components
    u8 pieceFlags;                 // 60: the shards' flags (SHARD_TIMED, SHARD_LIT, ...)
    u8 pad61;
    s16 lifeMin, lifeRange;        // 62
    u16 pad66;
};
static_assert(offsetof(BurstLineParams, scaleMin) == 20);
static_assert(offsetof(BurstLineParams, yawMin) == 28);
static_assert(offsetof(BurstLineParams, spin) == 44);
static_assert(offsetof(BurstLineParams, drag) == 56);
static_assert(offsetof(BurstLineParams, pieceFlags) == 60);
static_assert(offsetof(BurstLineParams, lifeMin) == 62);
static_assert(sizeof(BurstLineParams) == 68);

// One tumbling shard at `position` (rotation and spin in degrees, spin per
// unit of frame time): its shape is 2 or 3 with colourChoice set, else 0 or
// 1, at random. extraBytes are added behind its ShardTumble. Null when the
// heap refuses.
Shard* fx_spawnKind55FromPoints(const Vec3f* position, const Vec3f* rotation, const Vec3f* velocity,
                                const Vec3f* spin, float scale, float gravity, float drag, s32 flags, s32 life,
                                s32 colourChoice, s32 extraBytes, s32 ownerTag, s32 list);
// A cone burst of tumbling shards from the record's origin.
void burst_linesInCone(const BurstLineParams* params, s32 colourChoice, s32 ownerTag, s32 list);

// Shard update row 1 and matrix row 1.
s32 kind55_tumble(Shard* s);
s32 kind55_matrix(FixedMatrix* slot, Shard* s);
