// Material marks, drips and puddles: the records they keep in their owners'
// extra bytes and the hooks the owners' tables call.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct FxSprite;
struct TimedTask;

enum : s32 {
    PARTICLE_DRIP_TASK_UPDATE = 74,  // timed-task update handler
    PARTICLE_PUDDLE_UPDATE = 14,     // effect-sprite update handler
    PARTICLE_PUDDLE_SECOND = 19,     // effect-sprite second handler
    PARTICLE_PULSE_SECOND = 20,
    PARTICLE_MARK_BUILDER = 14,      // effect-sprite vertex builder
    PARTICLE_MARK_FADE_TICKS = 51,   // marks fade out over their last ticks
};

// Drip task data.
struct ParticleDripData {
    s16 countdown;
    u16 pad;
    float size;
    Vec3f position;
    u8 alpha, lit, material;
    u8 pad23;
};
static_assert(offsetof(ParticleDripData, position) == 8);
static_assert(sizeof(ParticleDripData) == 24);

// Pulse data of the mark effect sprites.
struct ParticlePulseData {
    u8 angle, rate;
    u8 pad[2];
    float amplitude[2];
};
static_assert(sizeof(ParticlePulseData) == 12);

// Puddle data.
struct ParticlePuddleData {
    u8 angle[2];
    s8 rate[2];
    float amplitude[2];
    float accumulator;
    float baseSize;
    float growth;
    u8 material;
    u8 pad[3];
};
static_assert(offsetof(ParticlePuddleData, accumulator) == 12);
static_assert(sizeof(ParticlePuddleData) == 28);

// Hook 0 of the world objects: a mark of the object's material under it.
void* particle_worldObjectMark(const Vec3f* position, const void* record, const u8* material, s32 ownerTag,
                               s32 list);
void particle_dripTaskUpdate(TimedTask* task);
s32 particle_fxSpritePulse(FxSprite* s);
void* particle_fxSpriteVertices(FxSprite* s, s32 view);
s32 particle_puddleUpdate(FxSprite* s);
s32 particle_puddleGrow(FxSprite* s);

// A ground mark quad on a triangle (GroundHit::tri).
void* particle_spawnQuadSprite(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale, s32 life,
                               s32 additive, s32 lit, s32 leaveDrips, s32 ownerTag, s32 list);
// A mark effect sprite.
void* particle_spawnFxSprite(s32 n, s32 alpha, const Vec3f* position, s32 lit, float scale, s32 ownerTag, s32 list);
// A coloured quad and, except for materials 2 and 5, a puddle.
void particle_spawnGroundSplash(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale,
                                s32 ownerTag, s32 list);
// A quad in the material's colour preset (on the triangle, else upright).
void* particle_spawnColouredQuad(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale,
                                 s32 ownerTag, s32 list);
// An effect sprite on the triangle in the material's colour (sprite 56, the
// life given, both sizes the scale); the three values after the scale are
// passed by the callers but not read.
void* particle_spawnTintedFxSprite(s32 n, s32 life, const Vec3f* position, const s16* triangle, float scale, float a,
                                   s32 b, s32 c, s32 ownerTag, s32 list);
// A pulsing puddle that gives off tinted particles.
void* particle_spawnPuddle(s32 n, s32 alpha, s32 life, const s16* triangle, float scale, float growth,
                           const Vec3f* position, s32 ownerTag, s32 list);
