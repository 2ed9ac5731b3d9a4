#include "game/levels/scenery.h"

#include "port_ram.h"

GAME_BSS2 u8 scenery_axis;

s32 scenery_axisForHeading(float h, s32* direction) {
    if (h > 45.0f && h < 135.0f) {
        *direction = 1;
        return SCENERY_AXIS_X;
    }
    if (h > 225.0f && h < 315.0f) {
        *direction = -1;
        return SCENERY_AXIS_X;
    }
    *direction = (h > 90.0f && h < 270.0f) ? -1 : 1;
    return SCENERY_AXIS_Z;
}

static inline s32 scenery_key(const SceneryItem* item) { return scenery_axis == SCENERY_AXIS_X ? item->x : item->z; }

void scenery_sort(SceneryItem* first, SceneryItem* last) {
    while (first != nullptr && last != nullptr && first < last) {
        // Partition around the last item's key.
        s32 pivot = scenery_key(last);
        SceneryItem* store = first;
        for (SceneryItem* it = first; it < last; it++) {
            if (scenery_key(it) < pivot) {
                SceneryItem t = *it;
                *it = *store;
                *store = t;
                store++;
            }
        }
        SceneryItem t = *store;
        *store = *last;
        *last = t;
        // Recurse into the smaller part, loop on the larger.
        if (store - first < last - store) {
            if (store > first) scenery_sort(first, store - 1);
            first = store + 1;
        } else {
            if (store < last) scenery_sort(store + 1, last);
            if (store == first) break;
            last = store - 1;
        }
    }
}
