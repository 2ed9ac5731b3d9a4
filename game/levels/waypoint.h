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

enum : s32 {
    WAYPOINT_BANDS = 6,              // height bands 0..5
    WAYPOINT_NO_NODE = 255,          // no waypoint
    WAYPOINT_AVOID_PENALTY = 5000,   // added to the cost of a waypoint in the avoid list
};

// The height bands present (in increasing band number) and the thresholds
// between them: a height below threshold j is in band waypoint_bandNumbers[j].
extern s8 waypoint_bandNumbers[WAYPOINT_BANDS];
extern s32 waypoint_bandCount;
extern float waypoint_bandThresholds[WAYPOINT_BANDS];
extern s16 waypointSecondCount;
// Set by the message system for the next nearest search (255 none).
extern u8 waypoint_nearestSeed;
// The distance of the last nearest search, or of the last route.
extern s32 waypoint_lastDistance;
// The goal the last route search reached (255 none).
extern u8 waypoint_lastGoal;

void waypoint_load(s32 level);
void waypoint_buildBands();
s32 waypoint_bandOfHeight(float y);
s32 waypoint_findNearest(s32 tag, s32 band, float x, float y, float z);
s32 waypoint_routeStep(s32 goalCount, s32 avoidCount, const u8* goals, const u8* avoid, float x, float y, float z);
s32 waypoint_route(s32 from, s32 goalCount, s32 avoidCount, const u8* goals, const u8* avoid);
