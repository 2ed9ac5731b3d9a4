#pragma once

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

struct PartModelFakes {
    int loads = 0;
    bool missing = false;  // the model does not load
    bool unended = false;  // the model's list has no end inside its block
};
extern PartModelFakes pmfakes;

// The level's collision map for the real ground searches: a floor at y = 0
// 16000 across round the origin. Call after fx_resetWorld (the map lies in
// the game heap).
void partmodel_useFloor();

