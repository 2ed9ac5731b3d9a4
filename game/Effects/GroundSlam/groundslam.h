// The ground slam and the ground ripple (object kind 49): a ring-shaped bulge
// of floor, textured and shaded like the floor, runs outwards from a point,
// throws dust and clods from its front and knocks down the characters it
// passes under.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct ModelParticle;
struct ParticleSystem;

enum : s32 {
    RIPPLE_KIND = 49,
    RIPPLE_PROFILE_POINTS = 5,
    RIPPLE_FIXED_BYTES = 1032,      // the record and its tables before the arrays
    RIPPLE_RING_POINT_BYTES = 168,  // a sin/cos pair and two frames of 5 vertices... per segment
    RIPPLE_TEXTURE = 3525,
    SCATTER_ROW_SLAM_DUST = 19,
    SCATTER_ROW_SLAM_CLOD = 20,
};

enum : u8 {
    RIPPLE_TIMED = 0x1,
};

struct RippleParams {
    Vec3f centre;          // 0
    u8 flags;              // 12: RIPPLE_TIMED
    s8 endHook;            // 13: row of RippleEndTable, -1 none
    u8 pad14[2];
    float speed;           // 16: radius growth per unit of frame time
    s32 segments;          // 20
    s16 timer;             // 24: life in frame ticks (RIPPLE_TIMED)
    s16 fadeInEnd;         // 26
    float fadeInRate;      // 28
    s16 fadeOutStart;      // 32
    u8 pad34[2];
    float fadeOutRate;     // 36
    float density;         // 40: front pieces per unit of frame time and of circumference
    s8 spawnHook;          // 44: row of RippleSpawnTable, -1 none
    s8 frameHook;          // 45: row of RippleFrameTable, -1 none
    u8 pad46[2];
};
static_assert(offsetof(RippleParams, speed) == 16);
static_assert(offsetof(RippleParams, fadeOutRate) == 36);
static_assert(offsetof(RippleParams, spawnHook) == 44);
static_assert(sizeof(RippleParams) == 48);

struct RippleVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 r, g, b, a;
};
static_assert(sizeof(RippleVertex) == 16);

struct GroundRipple {
    ObjectHeader head;       // 0
    RippleParams p;          // 16
    float amplitude;         // 64
    float radius;            // 68
    float angleStep;         // 72
    s16 startTimer;          // 76
    u8 pad78[2];
    float accumulator;       // 80
    RippleVertex* vertices[2];  // 84: per frame-buffer parity, (N + 1) x 5
    float* sinCos;           // 92: N pairs
    u8* extra;               // 96
};
static_assert(offsetof(GroundRipple, amplitude) == 64);
static_assert(offsetof(GroundRipple, vertices) == 84);
static_assert(offsetof(GroundRipple, extra) == 96);

// A ring point's cross-section: (radial offset behind the front, height factor).
struct RippleProfilePoint {
    s8 offset, height;
};
extern const RippleProfilePoint RippleProfile[RIPPLE_PROFILE_POINTS];

typedef void (*RippleSpawnFn)(float sine, float cosine, GroundRipple* ripple, const Vec3f* point, s32 angle);
typedef void (*RippleFrameFn)(float oldRadius, GroundRipple* ripple);

// Character action 47.
void groundslam_start(Character* ch);
GroundRipple* ripple_create(const RippleParams* params, s32 extraBytes, s32 ownerTag, s32 list);
void groundslam_scatterDust(const Vec3f* point);
// Kind 49's rows.
void ripple_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* ripple_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
extern const DisplayListCommand RippleLeadList[];
extern const DisplayListCommand RippleTrailList[];
// Frame row 0.
void ripple_knockCharacters(float oldRadius, GroundRipple* ripple);
// Spawn rows 0 and 1.
void ripple_spawnDust(float sine, float cosine, GroundRipple* ripple, const Vec3f* point, s32 angle);
void ripple_spawnClod(float sine, float cosine, GroundRipple* ripple, const Vec3f* point, s32 angle);
// Model-particle states 4 and 7: free flight under gravity, no ground test.
s32 fx_ballisticState(ModelParticle* p);
// Scatter rows 19 and 20: the slam's dust and clods.
s32 groundslam_spawnDust(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                         float extra, s32 baseAngle, void* word0, s32 word1, s32 ownerTag);
s32 groundslam_spawnClod(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                         float extra, s32 baseAngle, void* word0, s32 word1, s32 ownerTag);

// Particle-system class 16's kill and delete: the system's parameter block
// begins with a pointer to an object that dies with it (null: none).
void psys_killWithObject(ParticleSystem* s);
void psys_deleteWithObject(ParticleSystem* s);
