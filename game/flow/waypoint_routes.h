// The small waypoint routines of the game modes and the race course: finding
// a waypoint by id, positions and distances, the next waypoint along the
// course, links of a kind, and where a segment crosses a barrier edge.
#pragma once

#include "game/levels/waypoint.h"
#include "port.h"

enum : s32 {
    WAYPOINT_NONE_INDEX = 255,  // no waypoint, no link
    WAYPOINT_LINKS = 5,
};

// What a waypoint's tag byte says it is.
enum : u8 {
    WAYPOINT_KIND_COURSE = 0,
    WAYPOINT_KIND_BARRIER = 1,   // an end of a barrier edge
    WAYPOINT_KIND_PARTNER = 4,   // the partner across the course
    WAYPOINT_KIND_FINISH_PATH = 5,
    WAYPOINT_KIND_CAMERA = 6,
};

// The level's waypoints (the level's loader fills them).
extern Waypoint* waypoints;
extern s16 waypointCount;

// The 3-D distance between waypoints a and b.
float waypoint_distance(s32 a, s32 b);
// Waypoint n lies inside an enabled zone of kind 3, sub-kind 11: the route
// search skips it.
s32 mode_isNodeInZone(s32 n);
// The position as floats when 0 <= n < count; nothing otherwise.
void waypoint_getPosition(s32 n, float* x, float* y, float* z);
// The first waypoint whose id is `id`; 255 when none.
s32 waypoint_findById(s32 id);
// The distance along (dx, dz) from (x, z) to the first barrier edge of y's
// height band that the segment crosses; -1 when it crosses none.
float waypoint_edgeCrossingDistance(float x, float y, float z, float dx, float dz);
// The course waypoint after `at` coming from `from`; 255 when none.
s32 waypoint_nextOnCourse(s32 from, s32 at, s32 branch);
// Among n's links (not `excluded`, not 255) of the kind filter (255 any):
// the first whose value is `value`, else the last that passed; 255 none.
s32 waypoint_nextLink(s32 n, s32 kindFilter, s32 excluded, s32 value);
void waypoint_position(s32 n, float* x, float* y, float* z);
s32 waypoint_identity(s32 value);
// The tag byte of waypoint n; -1 beyond the waypoints.
s32 waypoint_tagOf(s32 n);
