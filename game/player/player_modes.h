// The camera modes: one bit of the player's modeMask each (the mode number
// is the bit's number).
#pragma once

#include "game/player/player_record.h"
#include "port.h"

enum : u32 {
    CAMERA_FOLLOW = 0x1,
    CAMERA_WATCH = 0x2,
    CAMERA_BEHIND = 0x8,
    CAMERA_FIXED_POINT = 0x40,
    CAMERA_SWIM = 0x80,
    CAMERA_AIM = 0x100,
    CAMERA_POINT = 0x400,
    CAMERA_FOLLOW_B = 0x800,
    CAMERA_CUTSCENE = 0x2000,
    CAMERA_CHASE = 0x100000,
    CAMERA_OVERVIEW = 0x200000,
    CAMERA_EXTERNAL = 0x400000,
    CAMERA_ORBIT = 0x800000,
};
