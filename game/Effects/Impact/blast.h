// Blasts: the barrage of falling projectiles a level event starts, the
// explosion at a point, the goo burst and the model-particle chunk burst;
// the smoke that a blast leaves as timed tasks.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_ring.h"
#include "port.h"

enum : s32 {
    BARRAGE_RUNNING = 1,
    BARRAGE_RISE_FROM = 31,      // the cycle ticks from which the intensity rises
    BARRAGE_CYCLE = 130,         // then falls again from a new random start
    BARRAGE_PROJECTILE_IMAGE = 15,
    BARRAGE_DISTANCE = 3000,
    BARRAGE_AIM_AHEAD = 500,
    GOO_SOURCE_LIFE_MIN = 500,
    GOO_SOURCE_LIFE_RANGE = 200,
    GROUND_SMOKE_EXPIRY = 8,     // the timed tasks' expiry hook of fx_taskGroundSmoke
};

// Set by a level event, stepped every frame while active is 1.
struct Character;
struct TimedTask;

struct BarrageState {
    s32 active;         // 0
    s32 cycle;          // 4: frame ticks
    s32 intensity;      // 8
    s32 intensityCap;   // 12
    s32 spreadBase;     // 16: degrees
    s32 spreadStep;     // 20: degrees
    s16 aimPoint[3];    // 24
    u8 pad30[2];
};
static_assert(offsetof(BarrageState, intensityCap) == 12);
static_assert(offsetof(BarrageState, aimPoint) == 24);
static_assert(sizeof(BarrageState) == 32);
extern BarrageState fx_barrage;

void fx_barrageStep();
void fx_barrageAimPoint();
void fx_barrageGroundSparks(s32 intensity);
void fx_chunkBurst(const Vec3f* position, s32 ownerTag, s32 list);
// An explosion at a point: debris, view shake and rumble, then particle rings.
void fx_explosionAt(const Vec3f* point, s32 ownerTag, s32 list);
// The debris, view shake and rumble that every blast starts with.
void fx_blastPieces(const Vec3f* point, s32 ownerTag, s32 list);
// The ring record of an explosion at the point.
void fx_explosionRingRecord(BurstRingParams* r, const Vec3f* point);
void fx_gooBurstAtCharacter(Character* ch, s32 ownerTag, s32 list);

// The task's data is the point (three f32): the smoke rises from the ground
// within 500 units above or below it.
void fx_taskGroundSmoke(TimedTask* task);
// Scatter hook 1 of the ground scatter: white sprite puffs at a point.
void fx_taskSpriteBurst(const Vec3f* point, GroundHit* ground, s32 valueA, s32 valueB);
