// Effect routines that the character contact effects call, not built yet
// (the bubble spawners wait for the particle record and its template).
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct GroundHit;
struct StateWatch;

// The start and stop routines of the liquid-surface effect.
void surface_startEffect(StateWatch* watch);
void statewatch_releaseHookObjects(StateWatch* watch);
// A wobbling bubble rising from the position (behaviour hook 4).
void* bubble_spawn(const Vec3f* position, const Vec3f* velocity);
// A drifting bubble (hook 20, or 21 with the surface flag).
void* bubble_spawnDrifting(const Vec3f* position, const Vec3f* velocity, const GroundHit* attachment, s32 life,
                           s32 alpha, s32 surfaceFlag, float rise, float damping, float size, s32 ownerTag, s32 list);
