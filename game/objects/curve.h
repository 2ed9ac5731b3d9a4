// Ground decals (object kinds 15 and 67): one textured quad laid flat on the
// floor, or a flat square at a given height, showing an animated image of
// the effect image table and fading out at the end of its time.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "game/objects/quad.h"
#include "port.h"

enum : s32 {
    CURVE_KIND = 15,
    CURVE_KIND_LATE = 67,
    CURVE_KEPT = -1,   // state: kept without counting
    CURVE_ENDING = -3, // state: two more frames, then killed
};

enum : u8 {
    CURVE_TWO_CYCLE = 0x1,
    CURVE_FLAT_SQUARE = 0x2,
    CURVE_END_WITH_ANIMATION = 0x4,
    CURVE_ADDITIVE = 0x8,
};

struct GroundDecal {
    ObjectHeader head;          // 0
    EffectVertex vertices[4];   // 16
    s16 state;                  // 80: > 0 ticks left, 0 ending, -1 kept, -3..-2 last frames
    s16 framePos;               // 82: 8.8 frames
    s16 frameSpeed;             // 84
    u16 colour;                 // 86: 5-5-5-1 primitive colour, 0 the image's own
    u8 imageIndex;              // 88
    u8 flags;                   // 89: CURVE_*
    u8 pad90[6];
};
static_assert(offsetof(GroundDecal, vertices) == 16);
static_assert(offsetof(GroundDecal, state) == 80);
static_assert(offsetof(GroundDecal, imageIndex) == 88);
static_assert(sizeof(GroundDecal) == 96);

GroundDecal* curve_create(s32 state, s32 colour, s32 imageIndex, s32 flags, s32 frameSpeed, s32 lateGroup,
                          s32 ownerTag, s32 list);
void curve_spawnToPoint(float x, float y, float z, s32 angle, s32 state, s32 colour, s32 imageIndex, s32 texels,
                        s32 size, s32 flags, s32 frameSpeed, s32 lateGroup, s32 ownerTag, s32 list);
s32 curve_layOnFloor(GroundDecal* d, s32 size, s32 texels, float x, float y, float z, s32 angle);
s32 curve_layOnTriangle(GroundDecal* d, const s16* triangle, s32 size, s32 texels, float x, float y, float z,
                        s32 angle);

// The kind slots.
void curve_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* curve_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* curve_drawBegin(DisplayListCommand* gfx, s32 kind, s32 list, s32 view);

// Left-outs: routines whose game data no description gives; each logs its
// name once and does nothing (a null or unchanged result).
// A debris curve laid on the target triangle (three vertex pointers) at the point.
void curve_spawnParabola(const s16* const* triangle, s32 state, s32 colour, s32 imageIndex, float x, float y, float z, s32 size, s32 flags, s32 frameSpeed, s32 lateGroup, s32 ownerTag, s32 list);
