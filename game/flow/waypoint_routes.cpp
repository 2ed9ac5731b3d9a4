/*
 * Looks up the level's waypoints by id, measures distances, picks the next link to follow and
 * finds how far a move gets before it meets a barrier edge. The functions share waypoints and
 * waypointCount and only read them. Indices from callers and link slots are tested with
 * waypoint_valid before use, except in waypoint_position, whose callers must test them first.
 */
#include "game/flow/waypoint_routes.h"

#include <cmath>

#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_state.h"
#include "game/levels/level_env.h"
#include "game/flow/mode.h"
#include "port_ram.h"

GAME_BSS Waypoint* waypoints;
GAME_BSS s16 waypointCount;

enum : s32 {
    ZONE_KIND_BLOCKING = 3,
    ZONE_SUBKIND_BLOCKING = 11,
    BRANCH_TAG_SET = 1,    // a link taken only as a fallback while the branch flag is set
    BRANCH_TAG_CLEAR = 2,  // the same while it is clear
};

static bool waypoint_valid(s32 n) { return waypoints != nullptr && n >= 0 && n < waypointCount; }

float waypoint_distance(s32 a, s32 b) {
    if (!waypoint_valid(a) || !waypoint_valid(b)) return 0.0f;
    float dx = waypoints[a].x - waypoints[b].x, dy = waypoints[a].y - waypoints[b].y,
          dz = waypoints[a].z - waypoints[b].z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

s32 mode_isNodeInZone(s32 n) {
    if (!waypoint_valid(n)) return 0;
    const Waypoint* w = &waypoints[n];
    return placement_findContaining(ZONE_KIND_BLOCKING, ZONE_SUBKIND_BLOCKING, w->x, w->y, w->z) != nullptr;
}

void waypoint_position(s32 n, float* x, float* y, float* z) {
    *x = waypoints[n].x;
    *y = waypoints[n].y;
    *z = waypoints[n].z;
}

void waypoint_getPosition(s32 n, float* x, float* y, float* z) {
    // For a bad index the outputs keep their old values, so the caller has to preset them.
    if (waypoint_valid(n)) waypoint_position(n, x, y, z);
}

s32 waypoint_findById(s32 id) {
    for (s32 i = 0; waypoints != nullptr && i < waypointCount; i++)
        if (waypoints[i].id == id) return i;
    return WAYPOINT_NONE_INDEX;
}

s32 waypoint_identity(s32 value) { return value; }

s32 waypoint_tagOf(s32 n) { return waypoint_valid(n) ? waypoints[n].tag : -1; }

// The signed distance of (x, z) from the line through a and b (not normalised
// by the edge's length: only the signs and the ratio of two are used).
static float waypoint_side(const Waypoint* a, const Waypoint* b, float x, float z) {
    return (float)(b->x - a->x) * (z - a->z) - (float)(b->z - a->z) * (x - a->x);
}

float waypoint_edgeCrossingDistance(float x, float y, float z, float dx, float dz) {
    s32 band = waypoint_bandOfHeight(y);
    // Fractions of the move lie between 0 and 1, so 100 means that no edge has been hit.
    float best = 100.0f;
    for (s32 i = 0; waypoints != nullptr && i < waypointCount; i++) {
        const Waypoint* a = &waypoints[i];
        if (a->tag != WAYPOINT_KIND_BARRIER || a->band != band) continue;
        for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
            s32 j = a->links[k];
            // An edge linked from both ends is handled once, from its lower index; a link held
            // only by the higher end is not seen.
            if (j == WAYPOINT_NONE_INDEX || j <= i || !waypoint_valid(j)) continue;
            const Waypoint* b = &waypoints[j];
            if (b->tag != WAYPOINT_KIND_BARRIER) continue;
            float s0 = waypoint_side(a, b, x, z), s1 = waypoint_side(a, b, x + dx, z + dz);
            // Only strictly equal signs are rejected, so touching the line counts as crossing.
            if ((s0 > 0.0f && s1 > 0.0f) || (s0 < 0.0f && s1 < 0.0f)) continue;
            float sum = fabsf(s0) + fabsf(s1);
            // Sides of 20 and -30 give 20 / 50 = 0.4 of the move. If both are 0 the move runs
            // along the line, and its start is taken.
            float t = sum == 0.0f ? 0.0f : fabsf(s0) / sum;
            // The crossing point must lie between a and b.
            float cx = x + dx * t - a->x, cz = z + dz * t - a->z;
            float ex = (float)(b->x - a->x), ez = (float)(b->z - a->z);
            float along = cx * ex + cz * ez;
            // Compares the projection with the squared edge length, which avoids a division.
            if (along < 0.0f || along > ex * ex + ez * ez) continue;
            if (t < best) best = t;
        }
    }
    if (best <= 1.0f) return sqrtf(dx * dx + dz * dz) * best;
    return -1.0f;
}

// Prefers the last link whose tag suits the branch flag, then the first untagged one, and only
// then the opposite branch. With branch set, links tagged 0, 1 and 2 lead to the one tagged 2.
s32 waypoint_nextOnCourse(s32 from, s32 at, s32 branch) {
    if (!waypoint_valid(at)) return WAYPOINT_NONE_INDEX;
    s32 fallback = WAYPOINT_NONE_INDEX, first = WAYPOINT_NONE_INDEX, tagged = WAYPOINT_NONE_INDEX;
    for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
        s32 j = waypoints[at].links[k];
        if (j == from || j == WAYPOINT_NONE_INDEX || !waypoint_valid(j)) continue;
        if (waypoints[j].tag != WAYPOINT_KIND_COURSE) continue;
        u8 value = waypoints[j].byte15;
        if (value == (branch ? BRANCH_TAG_SET : BRANCH_TAG_CLEAR)) {
            fallback = j;
            continue;
        }
        if (first == WAYPOINT_NONE_INDEX) first = j;
        if (value != 0) tagged = j;
    }
    if (tagged != WAYPOINT_NONE_INDEX) return tagged;
    if (first != WAYPOINT_NONE_INDEX) return first;
    return fallback;
}

s32 waypoint_nextLink(s32 n, s32 kindFilter, s32 excluded, s32 value) {
    if (!waypoint_valid(n)) return WAYPOINT_NONE_INDEX;
    s32 last = WAYPOINT_NONE_INDEX;
    for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
        s32 j = waypoints[n].links[k];
        if (j == excluded || j == WAYPOINT_NONE_INDEX || !waypoint_valid(j)) continue;
        if (kindFilter != WAYPOINT_NONE_INDEX && waypoints[j].tag != kindFilter) continue;
        // An exact match ends the search at once; otherwise last ends up holding the latest link
        // that passed the filters.
        if (waypoints[j].byte15 == value) return j;
        last = j;
    }
    return last;
}
