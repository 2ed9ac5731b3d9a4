// What the recorders of the trail tests hand back.
#pragma once

#include "port.h"

struct TrailFakes {
    bool ground;      // a floor under every point
    float floor;      // its height
};
extern TrailFakes trailFakes;
