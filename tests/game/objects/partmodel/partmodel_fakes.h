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

