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
