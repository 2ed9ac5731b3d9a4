// What the recorders of the flame tests hand back.
#pragma once

#include "port.h"

struct FlameFakes {
    bool wall;     // a wall across +x at wallX
    float wallX;
};
extern FlameFakes flameFakes;
