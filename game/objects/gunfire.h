// Ambient gunfire and the area effect tasks: tracer fire from fixed places
// toward a target, smoke sources, scatter bursts at a character's feet and
// the rising smoke puffs. Each task keeps an accumulator and spawns one piece
// per whole unit of rate x frame time.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;
struct FxSprite;

enum : s32 {
    GUNFIRE_ROWS = 4,
    GUNFIRE_UPDATE = 15,
    SCATTER_TASK_UPDATE = 1,
    SMOKE_SOURCE_UPDATE = 40,
    SMOKE_PUFF_UPDATE = 90,
    TRACER_UPDATE = 15,
    TRACER_SECOND = 21,
    TRACER_BUILDER = 15,
    TRACER_EXTRA = 48,
};

struct GunfireRow {
    float chance;      // per call
    s8 source;         // -1: the row spawns nothing
    s8 target;         // -1: no target
    s8 aim;            // -1: no sway
    u8 byte7;
    u32 tracerWord;    // low half base, high half range of the tracer life
    u8 tracerFlag;     // cast the world ray
    u8 pad13[3];
};
static_assert(sizeof(GunfireRow) == 16);
extern const GunfireRow GunfireRows[GUNFIRE_ROWS];

// The gunfire task's data (68 bytes).
struct AmbientGunfireTask {
    float baseYaw, basePitch;   // 0
    float amplitude[2];         // 8
    float phase[2];             // 16
    float phaseSpeed[2];        // 24
    Vec3f source;               // 32
    float accumulator;          // 44
    float rate;                 // 48
    float tracerSpeed;          // 52
    u32 tracerWord;             // 56
    u8 tracerFlag;              // 60
    u8 pad61[7];
};
static_assert(sizeof(AmbientGunfireTask) == 68);

// The scatter task's data (20 bytes).
struct ScatterTaskData {
    float x, floor, z;          // 0
    s32 surfaceFlag;            // 12: 1 on surface kinds 15 and 17
    float accumulator;          // 16
};
static_assert(sizeof(ScatterTaskData) == 20);

// The smoke source's and the puff's data (16 bytes).
struct SmokeTaskData {
    Vec3f position;
    float accumulator;
};
static_assert(sizeof(SmokeTaskData) == 16);

TimedTask* fxtask_gunfireAt(Character* target, s32 ownerTag, s32 list, s32 row);
void fxtask_gunfireUpdate(TimedTask* task);
FxSprite* fxtask_fireTracer(const Vec3f* source, const Vec3f* direction, s32 ownerTag, s32 list, float speed,
                            float halfWidth, float halfHeight, s32 castRay, s32 alpha, s32 life, s32 hook);
// Timer -1: 300 ticks, untimed.
void fxtask_particleSourceAt(const Vec3f* position, s32 timer, s32 ownerTag, s32 list);
void fxtask_particleSourceUpdate(TimedTask* task);
void fxtask_scatterAtCharacter(Character* ch, s32 timer, s32 ownerTag, s32 list);
void fxtask_scatterUpdate(TimedTask* task);
void fxtask_zoneSmokePuff(TimedTask* task);
