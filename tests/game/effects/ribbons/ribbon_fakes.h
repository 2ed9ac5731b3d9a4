// What the ribbon and burst tests do not give the real routines: the random
// wrappers draw from the scripted source, the floor is flat at y = 0 and the
// rays (world and character rays, which read the level's collision map)
// answer in turn and are recorded, model files load empty.
#pragma once

#include <string>
#include <vector>

#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/math_vec.h"
#include "game/objects/partmodel.h"
#include "game/objects/spritespray.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "port.h"

struct RibbonFakes {
    // The world ray casts answer in turn: a hit at `at` with `distance` and
    // object `prop`, or a miss (hit 0); past the end, misses.
    struct RayAnswer {
        s32 hit;
        Vec3f at;
        float distance;
        s32 prop;
    };
    std::vector<RayAnswer> rays;
    size_t raysCast = 0;
    Character* rayHitCharacter = nullptr;  // what character_raycast reports
};
extern RibbonFakes rbfakes;
void rbfakes_reset();
