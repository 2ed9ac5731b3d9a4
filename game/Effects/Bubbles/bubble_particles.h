// The wobbling particles (bubbles rising through liquid or air, vent puffs):
// their behaviour hooks, spawners, the bubble column task and the character
// ray filter of the same file. Their oscillators are in wobble.h.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct AreaSpawner;
struct Character;
struct GroundHit;
struct ObjectHeader;
struct Particle;
struct Placement;
struct TimedTask;

// The data of a bubble-column task (update 63).
struct BubbleColumnData {
    float accumulator;          // 0
    Vec3f position;             // 4
    float ceiling;              // 16
    float rateBase, ratePart;   // 20: per unit of frame time
    float sizeBase, sizePart;   // 28
    float riseBase, risePart;   // 36
    float swayLimit, swayScale; // 44
    u8 alphaBase, alphaRange;   // 52
    u8 red, green, blue;        // 54
    u8 pad57[3];
};
static_assert(offsetof(BubbleColumnData, rateBase) == 20);
static_assert(offsetof(BubbleColumnData, alphaBase) == 52);
static_assert(sizeof(BubbleColumnData) == 60);

// What a bubble spawner keeps after its 88 bytes: how long each column it
// starts lives, and the column's emission, from the rate on, as the column
// task's data takes it.
struct BubbleSpawnerBlock {
    u16 timerBase;              // 0: ticks
    s16 timerRange;             // 2
    float rateBase, ratePart;   // 4
    float sizeBase, sizePart;   // 12
    float riseBase, risePart;   // 20
    float swayLimit, swayScale; // 28
    u8 alphaBase, alphaRange;   // 36
    u8 red, green, blue;        // 38
    u8 pad41;
    u16 pad42;
};
static_assert(offsetof(BubbleSpawnerBlock, rateBase) == 4);
static_assert(offsetof(BubbleSpawnerBlock, alphaBase) == 36);
static_assert(sizeof(BubbleSpawnerBlock) == 44);
static_assert(sizeof(BubbleColumnData) - offsetof(BubbleColumnData, rateBase) ==
              sizeof(BubbleSpawnerBlock) - offsetof(BubbleSpawnerBlock, rateBase));

// The data of a vent task (update 25), as the vent placement writes it.
struct VentPuffData {
    Vec3f position;             // 0
    Vec3f direction;            // 12: a unit vector
    float range;                // 24: how far the puffs travel
    float radius;               // 28: of the disc they start on
    float angleX, angleY;       // 32: the disc's turn, degrees
    float accumulator;          // 40
    float rateBase, ratePart;   // 44: per unit of frame time
};
static_assert(sizeof(VentPuffData) == 52);

// Particle behaviour hooks 3, 4, 12, 20 and 21; 0 ends the particle.
s32 bubble_riseToSurface(Particle* p, const Vec3f* oldPosition, s32 view);
s32 bubble_wobble(Particle* p, const Vec3f* oldPosition, s32 view);
s32 vent_swing(Particle* p, const Vec3f* oldPosition, s32 view);
s32 bubble_drift(Particle* p, const Vec3f* oldPosition, s32 view);
s32 bubble_driftToSurface(Particle* p, const Vec3f* oldPosition, s32 view);

// A wobbling bubble rising from the position (hook 4, no owner).
Particle* bubble_spawn(const Vec3f* position, const Vec3f* velocity);
// Tracker spawn row 2: a bubble at the spawn point, at rest.
void bubble_emitterHook(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
// A drifting bubble (hook 20, or 21 with the surface flag); attachment may be null.
Particle* bubble_spawnDrifting(const Vec3f* position, const Vec3f* velocity, const GroundHit* attachment, s32 life,
                               s32 alpha, s32 surfaceFlag, float rise, float damping, float size, s32 ownerTag,
                               s32 list);
// Timed-task update 25: a vent's puffs while a player is near it.
void vent_puffUpdate(TimedTask* task);
// Timed-task update 63.
void bubble_columnUpdate(TimedTask* task);
// Placement spawner type 6: a bubble spawner over the placement, unless the
// placement is done. The type is the table's argument and is not read.
void placement_createBubbleSpawner(Placement* p, s32 type);
// A bubble column task at the point, ending at the given height, with the
// spawner's column block.
TimedTask* bubblespawner_startColumn(AreaSpawner* spawner, const Vec3f* point, float height);
// Area spawn hook 2: a column at the spawn point up to the followed
// placement's top (the spawner's fallback height without a placement).
void bubblespawner_onSpawnPoint(s32 value, AreaSpawner* spawner, const Vec3f* point, s32 one);
// Entry 0 of the character ray filters: kinds 18, 35, 115 and 138 are not hit.
s32 raycast_skipKinds(Character* candidate, Character* caster, s32 argument);
