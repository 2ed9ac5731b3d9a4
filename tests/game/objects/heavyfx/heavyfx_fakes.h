#pragma once

#include "port.h"

struct HeavyFxFakes {
    float player[3] = {0.0f, 0.0f, 0.0f};  // every player's position
    float heading = 0.0f;                  // degrees
    bool hasSurface = false;               // a water surface for the ripple probes
    float surface = 0.0f;
};
extern HeavyFxFakes heavyfx;
