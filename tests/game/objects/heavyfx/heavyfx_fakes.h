#pragma once

#include "port.h"

struct HeavyFxFakes {
    bool hasSurface = false;               // a water surface for the ripple probes
    float surface = 0.0f;
};
extern HeavyFxFakes heavyfx;
