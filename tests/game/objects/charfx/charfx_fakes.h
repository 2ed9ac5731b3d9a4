#pragma once

#include "port.h"

struct CharFxFakes {
    s32 hittable = 1;   // the hit flag of the prop the ray meets
    bool rayHits = false;
    s32 triangle[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};
};
extern CharFxFakes cfakes;
