// The level's waypoint graph.
#pragma once

#include <cstddef>

#include "port.h"

// One node, 16 bytes. The three coordinates are halfwords (big-endian in the
// ROM, native once loaded); the rest are bytes.
struct Waypoint {
    s16 x;        // 0
    s16 y;        // 2: height
    s16 z;        // 4
    u8 band;      // 6: height band 0..5
    u8 id;        // 7
    u8 radius;    // 8
    u8 links[5];  // 9: neighbour indices, 255 no link in that entry
    u8 tag;       // 14: 1 wall point
    u8 byte15;    // 15
};
static_assert(sizeof(Waypoint) == 16);
static_assert(offsetof(Waypoint, band) == 6);
static_assert(offsetof(Waypoint, links) == 9);
static_assert(offsetof(Waypoint, tag) == 14);

// The head of the waypoint asset (2/25/level); the count's nodes follow it.
struct WaypointAssetHeader {
    s16 count;        // 0
    s16 secondCount;  // 2: stored, not used
};
static_assert(sizeof(WaypointAssetHeader) == 4);
