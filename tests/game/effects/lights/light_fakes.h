// What the recorders of the light tests hand back: the Lights they make,
// the props they find, the rays they answer.
#pragma once

#include <vector>

#include "game/core/prop.h"
#include "game/particles/light_record.h"
#include "port.h"

struct Character;
struct CollisionNode;

struct LightFakes {
    Prop props[2];          // found by their id byte
    // The world ray: hits at `rayDistance` along the direction, unless the
    // direction's component on `missAxis` (0 x, 1 y, 2 z) is the largest and
    // of the sign `missSign`.
    float rayDistance;
    s32 missAxis, missSign;
    // The character ray: a hit on `rayCharacter` (null: the world) at
    // `rayDistance`, or none when `rayMisses`.
    Character* rayCharacter;
    bool rayMisses;
    // Model particles: made without their model, or refused.
    bool refuseParticles;
    CollisionNode* node;    // what the map-node search finds
    // The ground: at groundHeight where x < groundEndX, none beyond.
    s32 groundHeight;
    s32 groundEndX;
};
extern LightFakes lf;

void light_fakes_reset();
