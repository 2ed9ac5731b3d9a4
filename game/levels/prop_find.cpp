// Finding a level prop by its id.

#include "game/levels/prop_find.h"

Prop* prop_findById(s32 id) {
    id &= 0xFF;
    if (id == 0) return nullptr;
    for (s32 i = 0; i < prop_count; i++)
        if (prop_array[i].id == id) return &prop_array[i];
    return nullptr;
}
