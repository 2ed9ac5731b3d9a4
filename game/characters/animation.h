// The kind's animation table.
#pragma once

#include <cstddef>

#include "port.h"

// One 8-byte entry of a kind's animation table; the table ends with the entry
// whose animation is 999.
struct AnimationEntry {
    u16 animation;  // 0: asset number in the animation directory; 999 none; above 29999 stop animating
    u16 endHook;    // 2: the end hook is action 111 + this
    u32 events;     // 4: the AnimationEvent list, an offset from the table until the loader makes it an address
};
static_assert(sizeof(AnimationEntry) == 8);
static_assert(offsetof(AnimationEntry, events) == 4);

enum : u16 {
    ANIMATION_TABLE_END = 999,
};
