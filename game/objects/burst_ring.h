// Particle ring bursts: rows of coloured sprite particles thrown along one
// direction, the first at full speed and each following one a little
// slower, so the row spreads into a streak of glowing dots that dims out,
// is slowed by damping and may end in a puff of droplet streams.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/particles/particle.h"
#include "port.h"

enum : s32 {
    RING_PIECE_HOOK = 17,
    RING_PIECE_SPRITE = 39,
    RING_PIECE_CLASS = 2,
    RING_PIECE_EXTRA = 16,
    RING_PUFF_LIFE = 25,
    RING_FOLLOW_UPS = 2,
};

// The fields every ring of a burst shares: jitter, damping, gravity min and
// range; life min and range, alpha min and range, fade and dim ticks; the
// follow-up.
struct BurstRingStyle {
    float jitter, damping, gravityMin, gravityRange;
    s16 lifeMin, lifeRange, alphaMin, alphaRange, fadeTicks, dimTicks;
    s8 puffKind;
    u8 pad29[3];
};
static_assert(offsetof(BurstRingStyle, lifeMin) == 16);
static_assert(offsetof(BurstRingStyle, puffKind) == 28);
static_assert(sizeof(BurstRingStyle) == 32);

struct BurstRingDiscParams {
    s32 countMin, countRange;
    Vec3f centre;                     // 8
    float speedMin, speedRange;       // 20
    float ringAMin, ringARange;       // 28
    float ringBMin, ringBRange;       // 36
    s32 pieceMin, pieceRange;         // 44
    BurstRingStyle style;             // 52
};
static_assert(offsetof(BurstRingDiscParams, style) == 52);
static_assert(sizeof(BurstRingDiscParams) == 84);

struct BurstRingParams {
    s16 yawMin, yawRange, pitchMin, pitchRange;
    s32 countMin, countRange;         // 8
    Vec3f centre;                     // 16
    float ringAMin, ringARange;       // 28
    float ringBMin, ringBRange;       // 36
    float ringCMin, ringCRange;       // 44
    s32 pieceMin, pieceRange;         // 52
    BurstRingStyle style;             // 60
};
static_assert(offsetof(BurstRingParams, centre) == 16);
static_assert(offsetof(BurstRingParams, style) == 60);
static_assert(sizeof(BurstRingParams) == 92);

// The bytes behind a ring piece.
struct RingPieceData {
    float damping;           // per elapsed tick
    s16 dimTicksA, dimStepA;
    s16 dimTicks, dimStep;   // the pair the behaviour reads
    s16 puffLife;            // -1 none
    s8 puffKind;             // -1 none
    u8 pad15;
};
static_assert(sizeof(RingPieceData) == RING_PIECE_EXTRA);

void burst_particleRing(const Vec3f* position, const Vec3f* jetVector, s32 yaw, s32 pitch, float speed,
                        float sizeStart, float sizeGrowth, float jitter, float damping, float gravityMin,
                        float gravityRange, s32 count, u16 lifeMin, u16 lifeRange, u8 alphaMin, u8 alphaRange,
                        s16 fadeTicks, s16 dimTicks, s8 puffKind, s32 ownerTag, s32 list, s32 mode);
void burst_particleRingAt(const Vec3f* position, s32 yaw, s32 pitch, float speed, float sizeStart, float sizeGrowth,
                          float jitter, float damping, float gravityMin, float gravityRange, s32 count, u16 lifeMin,
                          u16 lifeRange, u8 alphaMin, u8 alphaRange, s16 fadeTicks, s16 dimTicks, s8 puffKind,
                          s32 ownerTag, s32 list);
void burst_particleRingOnPlane(const Vec3f* position, const Vec3f* jetVector, float sizeStart, float sizeGrowth,
                               float jitter, float damping, float gravityMin, float gravityRange, s32 count,
                               u16 lifeMin, u16 lifeRange, u8 alphaMin, u8 alphaRange, s16 fadeTicks, s16 dimTicks,
                               s8 puffKind, s32 ownerTag, s32 list);
s32 particle_spawnRingPiece(const Vec3f* position, const Vec3f* jitterOffset, const Vec3f* velocity, s32 life,
                            float damping, float gravity, float size, s32 alpha, s32 fadeTicks, s32 dimTicks,
                            s32 puffLife, s32 puffKind, s32 red, s32 green, s32 blue, s32 ownerTag, s32 list);
s32 ring_pieceBehaviour(Particle* p, const Vec3f* oldPosition, s32 view);
void ring_puffSmall(Particle* p);
void ring_puffLarge(Particle* p);

// normal: scaled by 1000 in place.
void burst_particleRingsOnDisc(const BurstRingDiscParams* params, Vec3f* normal, const Vec3f* axisA,
                               const Vec3f* axisB, float radius, s32 ownerTag, s32 list);
struct BurstRingNormalRecord {
    Vec3f normal;
    float radius;
    BurstRingDiscParams disc;
};
void burst_particleRingsOnNormal(BurstRingNormalRecord* record, s32 ownerTag, s32 list);
void burst_particleRingsRandom(const BurstRingParams* params, s32 ownerTag, s32 list);

// record: a BurstPolygon followed by a BurstRingDiscParams.
void burst_onPolygon(const void* record, s32 ownerTag, s32 list);
