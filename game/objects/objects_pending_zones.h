// Object services the zone passes call.
#pragma once

#include "port.h"

struct Character;
struct Placement;

enum : s32 {
    SWARM_HANDLES = 4,
};

// The slot byte of each of the four swarm handles.
extern u8 swarm_handleSlots[SWARM_HANDLES];
// Starts one of 12 flyer set-ups in one of four swarm handles: the handle
// 0..3, or -1.
s32 swarm_start(s32 x, s32 y, s32 z, s32 a, s32 setup, s32 size, s32 player, s32 b, s32 c, s32 d, s32 e);
void zoneHook_kind3Sub5(Character* ch, Placement* placement);
void zoneHook_kind12Sub1(s32 player, s32 a, s32 b);
void zoneHook_kind12Sub3(Character* ch, s32 player, Placement* placement, s32 value);
