// Blasts: the barrage of falling projectiles a level event starts, and the
// model-particle chunk burst.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

enum : s32 {
    BARRAGE_RUNNING = 1,
    BARRAGE_RISE_FROM = 31,      // the cycle ticks from which the intensity rises
    BARRAGE_CYCLE = 130,         // then falls again from a new random start
    BARRAGE_PROJECTILE_IMAGE = 15,
    BARRAGE_DISTANCE = 3000,
    BARRAGE_AIM_AHEAD = 500,
};

// Set by a level event, stepped every frame while active is 1.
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
