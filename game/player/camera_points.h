// The level's camera start points.
#pragma once

#include <cstddef>

#include "port.h"

// One 24-byte record of the camera start point asset (3/12/level/8). The
// three coordinates and the three words are big-endian in the ROM and native
// once loaded; bytes 6 to 11 stay.
struct CameraStartPoint {
    s16 x;          // 0
    s16 y;          // 2
    s16 z;          // 4
    u8 bytes06[6];  // 6
    u32 words[3];   // 12
};
static_assert(sizeof(CameraStartPoint) == 24);
static_assert(offsetof(CameraStartPoint, words) == 12);
