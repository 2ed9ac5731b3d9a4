// Effect routines that the character contact effects call, not built yet.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Emitter;
struct GroundHit;
struct ParticleSystem;
struct StateWatch;

// The start and stop routines of the liquid-surface effect.
void surface_startEffect(StateWatch* watch);
void statewatch_releaseHookObjects(StateWatch* watch);

// Watch hooks 17 and 18, kept by the sprite-emitter effects: the ground-dust
// particle system and the ground emitter under the watched character, made
// once and then only marked as still wanted.
ParticleSystem* fxhook_groundDust(StateWatch* watch);
Emitter* fxhook_groundEmitter(StateWatch* watch);
