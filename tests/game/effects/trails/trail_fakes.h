// What the recorders of the trail tests hand back.
#pragma once

#include "port.h"

struct TrailFakes {
    float eye[3];     // every view's eye
    bool ground;      // a floor under every point
    float floor;      // its height
    s32 surfaceKind;  // the floor's surface kind
    s32 linked;       // whether the character's links name an effect
};
extern TrailFakes trailFakes;
