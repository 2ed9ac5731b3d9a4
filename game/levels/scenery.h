// Camera-sorted scenery: the level's scenery items kept sorted along the
// world axis the camera looks along, so that a frame only walks the items
// near the camera.
#pragma once

#include "game/sound/scenery_item.h"
#include "port.h"

enum : u8 {
    SCENERY_AXIS_X = 0,
    SCENERY_AXIS_Z = 1,
};

extern u8 scenery_axis;   // the axis of the items' current order

// The sort axis and walk direction (+1 or -1) for a camera heading in degrees.
s32 scenery_axisForHeading(float headingDeg, s32* direction);
// Sorts the items first..last (both included) along the current axis,
// ascending; the recursion always takes the smaller part, so its depth stays
// logarithmic even on an already sorted array.
void scenery_sort(SceneryItem* first, SceneryItem* last);
