// Placements: the invisible volumes a level puts in its world (trigger zones,
// sound and music zones, liquids, exits, cutscene triggers, emitters).
#pragma once

#include <cstddef>

#include "port.h"

// One record of the level's placement asset (3/12/level/5), 52 bytes.
// Bytes 20 to 23 are single bytes; the rest are halfwords and words,
// big-endian in the ROM and native once loaded.
struct Placement {
    s16 x;           // 0
    s16 y;           // 2: base height of the volume
    s16 z;           // 4
    s16 sizeA;       // 6: radius, or half-width along the local x axis
    s16 sizeB;       // 8: height above the base
    s16 sizeC;       // 10: half-depth along the local z axis
    float pitch;     // 12: degrees, about the x axis
    float yaw;       // 16: degrees, about the y axis
    u8 state;        // 20: 0 enabled, 1 disabled
    u8 kindShape;    // 21: kind in bits 2..7, shape in bits 0..1
    u8 flags;        // 22
    u8 subKind;      // 23
    u32 valueA;      // 24
    u32 valueB;      // 28
    u32 valueC;      // 32
    float sinPitch;  // 36: filled at load
    float cosPitch;  // 40
    float sinYaw;    // 44
    float cosYaw;    // 48
};
static_assert(sizeof(Placement) == 52);
static_assert(offsetof(Placement, pitch) == 12);
static_assert(offsetof(Placement, state) == 20);
static_assert(offsetof(Placement, subKind) == 23);
static_assert(offsetof(Placement, valueA) == 24);
static_assert(offsetof(Placement, cosYaw) == 48);
