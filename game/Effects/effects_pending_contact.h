// Watch hooks of the effects II kinds that the character state watch calls,
// not built yet.
#pragma once

#include "port.h"

struct Emitter;
struct ParticleSystem;
struct StateWatch;

// Watch hooks 17 and 18, kept by the sprite-emitter effects: the ground-dust
// particle system and the ground emitter under the watched character, made
// once and then only marked as still wanted.
ParticleSystem* fxhook_groundDust(StateWatch* watch);
Emitter* fxhook_groundEmitter(StateWatch* watch);
