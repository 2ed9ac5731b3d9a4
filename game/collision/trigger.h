// Proximity triggers: small heap nodes that watch a box around a point and,
// when the first player's character comes inside it, act on that character.
// The world update runs them once per frame.
#pragma once

#include <cstddef>

#include "port.h"

struct TriggerNode {
    u32 next;          // 0: next node of the pending list
    s16 lifetime;      // 4: frames left; -1 endless
    s16 x, y, z;       // 6: watched point (refreshed from the followed position for kind 1)
    u8 kind;           // 12: index into the kind table
    u8 action;         // 13: 1-based index into the action table
    u8 delay;          // 14: frames before the node is tested
    u8 pad15;          // 15
    s16 depth;         // 16: half sizes of the box; for kind 2 depth is the attack
    s16 width;         // 18
    s16 height;        // 20
    u8 angle;          // 22: box heading (256 = full turn)
    u8 pad23;          // 23
    u32 followedPos;   // 24: kind 1: address of an i16 x, y, z
    u32 followedSize;  // 28: kind 1: address of an i16 size; each half size is size / 32
};
static_assert(sizeof(TriggerNode) == 32);
static_assert(offsetof(TriggerNode, kind) == 12);
static_assert(offsetof(TriggerNode, depth) == 16);
static_assert(offsetof(TriggerNode, followedPos) == 24);

enum : s32 {
    TRIGGER_LIFETIME_ENDLESS = -1,
    TRIGGER_KIND_BOX = 0,
    TRIGGER_KIND_FOLLOW = 1,
    TRIGGER_KIND_ATTACK = 2,
};

extern u32 trigger_list;  // head of the pending list

// A node of `size` bytes at the front of the list; null when the heap has no room.
TriggerNode* trigger_alloc(u32 size, s32 kind, s32 lifetime, s32 delay, s32 action, s32 a, s32 b, s32 c);
// A kind-1 node that follows a position and a size.
TriggerNode* trigger_add(s32 lifetime, s32 delay, s32 action, s32 depth, s32 width, s32 height, s32 angle,
                         s16* followedPos, s16* followedSize);
void trigger_updateAll();
