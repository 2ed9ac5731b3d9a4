#pragma once

#include "port.h"

struct CharFxFakes {
    bool rayHits = false;
    s32 triangle[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};
};
extern CharFxFakes cfakes;
