// Character actions and the animation events that run them.
#pragma once

#include <cstddef>

#include "port.h"

// One 12-byte event of an animation's event list, in frame order; the list
// ends with the event whose frame is 999.0.
struct AnimationEvent {
    float frame;    // 0
    u8 bytes04[3];  // 4
    u8 code;        // 7: runs action 171 + code
    u32 argument;   // 8: stored in action_argument before the action runs
};
static_assert(sizeof(AnimationEvent) == 12);
static_assert(offsetof(AnimationEvent, code) == 7);
static_assert(offsetof(AnimationEvent, argument) == 8);

// The character actions; animation end hook h is action 111 + h, event code
// c runs action 171 + c.
typedef void (*ActionFn)();
enum : s32 { ACTION_END_HOOKS = 111, ACTION_EVENTS = 171, ACTION_COUNT = 171 + 256 };
extern ActionFn action_table[ACTION_COUNT];
