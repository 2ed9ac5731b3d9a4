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
struct Placement;

enum : s32 {
    GUNFIRE_ROWS = 4,
    GUNFIRE_UPDATE = 15,
    SCATTER_TASK_UPDATE = 1,
    SMOKE_SOURCE_UPDATE = 40,
    SMOKE_PUFF_UPDATE = 90,
    ZONE_SMOKE_UPDATE = 89,
    SPARK_DEBRIS_AREA_UPDATE = 41,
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

// The zone smoke's data (16 bytes, written by the level's placement spawn).
struct ZoneSmokeData {
    const Placement* placement;  // 0
    float area;                  // 4: the zone's floor area
    const void* viewRecord;      // 8: the zone's view-mask record (its node)
    float accumulator;           // 12
};
static_assert(offsetof(ZoneSmokeData, viewRecord) == 8);
static_assert(sizeof(ZoneSmokeData) == 16);

// The spark debris area's data (24 bytes, written by the level's placement
// spawn): the rate in pieces per unit of frame time is base + random x range.
struct SparkDebrisAreaData {
    const Placement* placement;  // 0
    float rateBase;              // 4
    float rateRange;             // 8
    float valueC[2];             // 12: the placement's value C halves x 0.001 (not read here)
    float accumulator;           // 20
};
static_assert(offsetof(SparkDebrisAreaData, accumulator) == 20);
static_assert(sizeof(SparkDebrisAreaData) == 24);

TimedTask* fxtask_gunfireAt(Character* target, s32 ownerTag, s32 list, s32 row);
// Where a row's shots come from (0: none found) and what they aim at: kind 0
// ahead of the character by its tracker's velocity, raised and scattered
// (its plain position without a tracker); kind 1 its plain position.
s32 gunfire_sourcePoint(s32 kind, Vec3f* out);
void gunfire_targetPoint(s32 kind, Character* ch, Vec3f* out);
void fxtask_gunfireUpdate(TimedTask* task);
FxSprite* fxtask_fireTracer(const Vec3f* source, const Vec3f* direction, s32 ownerTag, s32 list, float speed,
                            float halfWidth, float halfHeight, s32 castRay, s32 alpha, s32 life, s32 hook);
// Timer -1: 300 ticks, untimed.
void fxtask_particleSourceAt(const Vec3f* position, s32 timer, s32 ownerTag, s32 list);
void fxtask_particleSourceUpdate(TimedTask* task);
void fxtask_scatterAtCharacter(Character* ch, s32 timer, s32 ownerTag, s32 list);
void fxtask_scatterUpdate(TimedTask* task);
void fxtask_zoneSmokePuff(TimedTask* task);
// Update 89: puffs at random points of the zone while it is seen in a view.
void fxtask_zoneSmoke(TimedTask* task);
// One puff task of the zone smoke at a point (its life is not known).
void fxtask_zoneSmokePuffAt(const Vec3f* point, s32 ownerTag, s32 list);
// Update 41: sparking debris thrown up at random points of the placement.
void fxtask_sparkDebrisArea(TimedTask* task);
void fxtask_sparkDebrisAt(const Vec3f* point, const Vec3f* direction, s32 ownerTag, s32 list);
