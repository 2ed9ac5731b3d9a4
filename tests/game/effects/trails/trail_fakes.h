// What the recorders of the trail tests hand back.
#pragma once

#include "port.h"

struct TrailFakes {
    float eye[3];     // every view's eye
    bool ground;      // a floor under every point
    float floor;      // its height
    s32 surfaceKind;  // the floor's surface kind
};
extern TrailFakes trailFakes;
