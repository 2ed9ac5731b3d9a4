// The wobbling particles (bubbles rising through liquid or air, vent puffs):
// their behaviour hooks, spawners, the bubble column task and the character
// ray filter of the same file. Their oscillators are in wobble.h.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct GroundHit;
struct ObjectHeader;
struct Particle;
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
// Entry 0 of the character ray filters: kinds 18, 35, 115 and 138 are not hit.
s32 raycast_skipKinds(Character* candidate, Character* caster, s32 argument);
