// The emitter placements: each keeps a level's volume filled with drifting
// objects (model particles, sprite particles or effect sprites). The level
// set-up's emitter pass calls the function of the placement's value A with
// a rate, and the function spawns as many whole objects as the volume and
// rate give, each at a random point of the middle half of the volume's
// height, bobbing about that height with its own drift values.
#pragma once

#include <cstddef>

#include "port.h"

struct CollisionNode;
struct Placement;

enum : s32 {
    PLACEMENT_EMITTERS = 6,
    EMITTER_LIFE = 300,
    EMITTER_MAX_SPAWNS = 65535,  // objects one pass may try to spawn
};

// The drift values of one spawned object. An effect sprite keeps them as its
// extra data, which its bobbing update (effect-sprite update 35) reads; the
// model particles keep them too, behind the template fields their bobbing
// motion reads.
struct EmitterDrift {
    float centre;         // 0: the height it drifts about
    float amplitude;      // 4
    float phase;          // 8: radians
    float speed;          // 12: radians per unit of frame time
    float spinX;          // 16: degrees per unit of frame time
    CollisionNode* node;  // 20: the collision node under its point
    float spinZ;          // 24
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(EmitterDrift, spinX) == 16);
static_assert(offsetof(EmitterDrift, node) == 20);
static_assert(offsetof(EmitterDrift, spinZ) == 24);
static_assert(sizeof(EmitterDrift) == 28);

// rate: the placement's value B x 0.001.
typedef void (*PlacementEmitterFn)(Placement* p, float rate);
extern const PlacementEmitterFn placementEmitterTable[PLACEMENT_EMITTERS];

void emitter_modelMix(Placement* p, float rate);
void emitter_spriteParticles(Placement* p, float rate);
void emitter_fxSprites(Placement* p, float rate);
void emitter_modelSingle(Placement* p, float rate);
void emitter_modelMixB(Placement* p, float rate);
void emitter_spriteLarge(Placement* p, float rate);

// The whole objects one pass spawns for an amount of volume x rate x factor:
// none up to 1.0, then one for each whole 1.0 the amount exceeds it by
// (2.5 gives 2), at most EMITTER_MAX_SPAWNS.
u32 emitter_spawnCount(float amount);
