// Props that an explosion sets spinning: on the level that installs the
// explosion hook, an impact inside one of four areas starts the debris prop
// of that area (prop kind 24), which then spins, falls and fades; an impact
// inside one of four other areas switches that area off. Props of model 12
// also show one of four texture pairs, chosen by their variant.
#pragma once

#include "port.h"

struct Prop;

enum : s32 {
    PROP_SPIN_MODEL = 12,          // the model that shows a texture pair
    PROP_SPIN_VARIANTS = 4,
    PROP_SPIN_AREAS = 8,
};

// Update of prop kind 24, every frame.
void prop_spinAndSwap(Prop* prop);
// The level's explosion hook: told of every projectile impact point.
void placement_triggerList(s16 x, s16 y, s16 z);
