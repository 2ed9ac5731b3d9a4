// The waypoint graph's searches: loading with the height bands, the nearest
// waypoint to a point, and the next waypoint on the cheapest route to one of
// several goals (a shortest-path search over the links that can penalise
// waypoints and that cuts straight across open areas marked by placements).
//
// All search state lives on the stack; nothing is allocated per search.
#include <cmath>
#include <cstring>

#include "game/core/math_convert.h"
#include "game/core/placement_geometry.h"
#include "game/core/rom_assets.h"
#include "game/flow/waypoint_routes.h"
#include "game/levels/placement.h"
#include "game/levels/waypoint.h"
#include "port_convert.h"
#include "port_ram.h"

GAME_BSS2 s8 waypoint_bandNumbers[WAYPOINT_BANDS];
GAME_BSS2 s32 waypoint_bandCount;
GAME_BSS2 float waypoint_bandThresholds[WAYPOINT_BANDS];
GAME_BSS2 s16 waypointSecondCount;
GAME_BSS2 u8 waypoint_nearestSeed;
GAME_BSS2 s32 waypoint_lastDistance;
GAME_BSS2 u8 waypoint_lastGoal;

enum : s32 {
    WAYPOINT_ASSET_DIR = 2,
    WAYPOINT_ASSET_GROUP = 25,
    WAYPOINT_HEADER_SIZE = 4,
    WAYPOINT_RECORD_SIZE = 16,
    WAYPOINT_MAX_COUNT = 255,        // links are bytes and 255 means none
    ROUTE_UNREACHED = 1000000,
    NEAREST_NONE_DISTANCE = 10000,
};

static const float BAND_TOP = 100000.0f;
static const float NEAREST_NO_BOUND = 1e8f;
static const float SEED_SLACK = 10.0f;

// ---- Loading and bands ----

// The count field is not trusted: never more records than the asset holds,
// never more than the byte links can name, never negative. It is cut in the
// asset itself before the conversion, so that the converter never reaches
// past the asset either.
static s32 waypoint_fitCount(u8* raw, u32 size, s32 level) {
    s32 field = (s16)(raw[0] << 8 | raw[1]);
    s32 count = field;
    s32 fits = (s32)((size - WAYPOINT_HEADER_SIZE) / WAYPOINT_RECORD_SIZE);
    if (count > fits) count = fits;
    if (count > WAYPOINT_MAX_COUNT) count = WAYPOINT_MAX_COUNT;
    if (count < 0) count = 0;
    if (count != field) port_log("[load] level %d: waypoint count %d cut to %d\n", (int)level, (int)field, (int)count);
    raw[0] = (u8)(count >> 8);
    raw[1] = (u8)count;
    return count;
}

void waypoint_load(s32 level) {
    void* block = nullptr;
    u32 size = rom_loadAssetPtr(&block, 3, WAYPOINT_ASSET_DIR, WAYPOINT_ASSET_GROUP, level);
    waypoints = nullptr;
    waypointCount = 0;
    waypointSecondCount = 0;
    waypoint_nearestSeed = WAYPOINT_NO_NODE;
    waypoint_lastGoal = WAYPOINT_NO_NODE;
    if (block != nullptr && size >= (u32)WAYPOINT_HEADER_SIZE) {
        s32 count = waypoint_fitCount((u8*)block, size, level);
        port_convert_waypoints(block, size);
        waypointSecondCount = ((const WaypointAssetHeader*)block)->secondCount;
        if (count > 0) {
            waypoints = (Waypoint*)((u8*)block + WAYPOINT_HEADER_SIZE);
            waypointCount = (s16)count;
        }
    }
    waypoint_buildBands();
}

void waypoint_buildBands() {
    float lowest[WAYPOINT_BANDS], highest[WAYPOINT_BANDS];
    for (s32 b = 0; b < WAYPOINT_BANDS; b++) {
        lowest[b] = 10000.0f;
        highest[b] = -10000.0f;
    }
    for (s32 i = 0; i < waypointCount; i++) {
        const Waypoint* w = &waypoints[i];
        if (w->band >= WAYPOINT_BANDS) continue;
        if (w->y < lowest[w->band]) lowest[w->band] = w->y;
        if (w->y > highest[w->band]) highest[w->band] = w->y;
    }
    waypoint_bandCount = 0;
    for (s32 b = 0; b < WAYPOINT_BANDS; b++) {
        waypoint_bandThresholds[b] = BAND_TOP;
        waypoint_bandNumbers[b] = 0;
    }
    for (s32 b = 0; b < WAYPOINT_BANDS; b++)
        if (highest[b] >= lowest[b]) waypoint_bandNumbers[waypoint_bandCount++] = (s8)b;
    for (s32 j = 0; j + 1 < waypoint_bandCount; j++)
        waypoint_bandThresholds[j] =
            (highest[waypoint_bandNumbers[j]] + lowest[waypoint_bandNumbers[j + 1]]) * 0.5f;
}

s32 waypoint_bandOfHeight(float y) {
    for (s32 j = 0; j < waypoint_bandCount; j++)
        if (waypoint_bandThresholds[j] > y) return waypoint_bandNumbers[j];
    // Above the last threshold (or no bands at all): the last band.
    return waypoint_bandCount > 0 ? waypoint_bandNumbers[waypoint_bandCount - 1] : 0;
}

// ---- Nearest waypoint ----

static float waypoint_squaredDistance(const Waypoint* w, float x, float y, float z) {
    float dx = w->x - x, dy = w->y - y, dz = w->z - z;
    return dx * dx + dy * dy + dz * dz;
}

static bool waypoint_wallBetween(float x, float y, float z, const Waypoint* w) {
    return waypoint_edgeCrossingDistance(x, y, z, w->x - x, w->z - z) >= 0.0f;
}

s32 waypoint_findNearest(s32 tag, s32 band, float x, float y, float z) {
    float bound = NEAREST_NO_BOUND;
    u8 seed = waypoint_nearestSeed;
    waypoint_nearestSeed = WAYPOINT_NO_NODE;
    if (seed < waypointCount) {
        const Waypoint* s = &waypoints[seed];
        bound = waypoint_squaredDistance(s, x, y, z) + SEED_SLACK;
        if (tag == 0 && waypoint_wallBetween(x, y, z, s)) bound = NEAREST_NO_BOUND;
    }
    s32 found = WAYPOINT_NO_NODE;
    for (s32 i = 0; i < waypointCount; i++) {
        const Waypoint* w = &waypoints[i];
        if (band != -1 && w->band != band) continue;
        if (tag != -1 && w->tag != tag) continue;
        float d2 = waypoint_squaredDistance(w, x, y, z);
        if (!(d2 < bound)) continue;
        if (tag == 0 && waypoint_wallBetween(x, y, z, w)) continue;
        bound = d2;
        found = i;
    }
    waypoint_lastDistance = found == WAYPOINT_NO_NODE ? NEAREST_NONE_DISTANCE : math_truncToInt(sqrtf(bound));
    return found;
}

// ---- Route search ----

static Placement* waypoint_openArea(s32 n) {
    const Waypoint* w = &waypoints[n];
    return placement_findContaining(PLACEMENT_KIND_MARKER, PLACEMENT_MARKER_OPEN_AREA, w->x, w->y, w->z);
}

static bool waypoint_inList(s32 n, s32 count, const u8* list) {
    for (s32 k = 0; k < count; k++)
        if (list[k] == n) return true;
    return false;
}

static s32 waypoint_linkCost(s32 a, s32 b, s32 avoidCount, const u8* avoid) {
    s32 penalty = waypoint_inList(b, avoidCount, avoid) ? WAYPOINT_AVOID_PENALTY : 0;
    return penalty + math_truncToInt(waypoint_distance(a, b));
}

// A link names a waypoint when it is not 255 and lies below the count.
static bool waypoint_linkValid(s32 n) { return n != WAYPOINT_NO_NODE && n < waypointCount; }

// The open list: a free place is marked with -1; the list shrinks only when
// its last entry is taken.
struct OpenList {
    s16 entries[WAYPOINT_MAX_COUNT + 1];
    s32 length;
};

static void open_add(OpenList* open, s32 n) {
    for (s32 k = 0; k < open->length; k++)
        if (open->entries[k] == n) return;
    for (s32 k = 0; k < open->length; k++) {
        if (open->entries[k] < 0) {
            open->entries[k] = (s16)n;
            return;
        }
    }
    open->entries[open->length++] = (s16)n;
}

static s32 open_takeBest(OpenList* open, const s32* dist) {
    s32 best = -1;
    for (s32 k = 0; k < open->length; k++)
        if (open->entries[k] >= 0 && (best < 0 || dist[open->entries[k]] < dist[open->entries[best]])) best = k;
    if (best < 0) return -1;
    s32 n = open->entries[best];
    if (best == open->length - 1)
        open->length--;
    else
        open->entries[best] = -1;
    return n;
}

s32 waypoint_route(s32 from, s32 goalCount, s32 avoidCount, const u8* goals, const u8* avoid) {
    waypoint_lastGoal = WAYPOINT_NO_NODE;
    waypoint_lastDistance = 0;
    if (goalCount <= 0 || from < 0 || from >= waypointCount) return WAYPOINT_NO_NODE;
    if (waypoint_inList(from, goalCount, goals)) {
        waypoint_lastGoal = (u8)from;
        return from;
    }
    s32 dist[WAYPOINT_MAX_COUNT];
    u8 prev[WAYPOINT_MAX_COUNT];
    for (s32 i = 0; i < waypointCount; i++) {
        dist[i] = ROUTE_UNREACHED;
        prev[i] = WAYPOINT_NO_NODE;
    }
    OpenList open;
    open.length = 0;
    for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
        s32 n = waypoints[from].links[k];
        if (!waypoint_linkValid(n) || n == from) continue;
        prev[n] = (u8)from;
        dist[n] = waypoint_linkCost(from, n, avoidCount, avoid);
        open_add(&open, n);
    }
    s32 goal = -1;
    for (;;) {
        s32 node = open_takeBest(&open, dist);
        if (node < 0) return WAYPOINT_NO_NODE;
        if (waypoint_inList(node, goalCount, goals)) {
            goal = node;
            break;
        }
        for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
            s32 m = waypoints[node].links[k];
            if (!waypoint_linkValid(m) || m == from) continue;
            s32 d = dist[node] + waypoint_linkCost(node, m, avoidCount, avoid);
            if (d < dist[m]) {
                dist[m] = d;
                prev[m] = (u8)node;
                open_add(&open, m);
            }
        }
    }
    waypoint_lastGoal = (u8)goal;
    // The path from the goal back to from, goal first.
    u8 path[WAYPOINT_MAX_COUNT + 1];
    bool open_area[WAYPOINT_MAX_COUNT + 1];
    s32 length = 0;
    for (s32 n = goal; length <= WAYPOINT_MAX_COUNT; n = prev[n]) {
        path[length++] = (u8)n;
        if (n == from || prev[n] == WAYPOINT_NO_NODE) break;
    }
    for (s32 k = 0; k < length; k++) open_area[k] = waypoint_openArea(path[k]) != nullptr;
    // path[length - 1] is from, path[length - 2] the first step s1.
    if (length == 2) return goal;
    s32 s1 = length - 2, s2 = length - 3;
    s32 result = path[s1];
    if (open_area[length - 1] && open_area[s1] && open_area[s2]) {
        s32 k = s2;
        while (k > 0 && open_area[k - 1]) k--;
        result = path[k];
    }
    // The distance still to go from s1, each run of open-area nodes crossed
    // in one hop to its last node.
    float total = 0.0f;
    s32 at = s1;
    while (at > 0) {
        s32 next = at - 1;
        if (open_area[next])
            while (next > 0 && open_area[next - 1]) next--;
        total += waypoint_distance(path[at], path[next]);
        at = next;
    }
    waypoint_lastDistance = math_truncToInt(total);
    return result;
}

// ---- Route step from a point off the graph ----

s32 waypoint_routeStep(s32 goalCount, s32 avoidCount, const u8* goals, const u8* avoid, float x, float y, float z) {
    s32 band = waypoint_bandOfHeight(y);
    s32 nearest = waypoint_findNearest(0, band, x, y, z);
    if (nearest == WAYPOINT_NO_NODE || goalCount <= 0) return nearest;
    Placement* area = waypoint_openArea(nearest);
    if (area != nullptr && placement_containsPoint(area, x, y, z)) {
        s32 r = waypoint_route(nearest, goalCount, avoidCount, goals, avoid);
        return r != WAYPOINT_NO_NODE ? r : nearest;
    }
    // The link whose line passes closest to the character, ahead of W.
    const Waypoint* w = &waypoints[nearest];
    float best = NEAREST_NO_BOUND;
    s32 chosen = WAYPOINT_NO_NODE;
    for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
        s32 n = w->links[k];
        if (!waypoint_linkValid(n)) continue;
        float ux = (float)(waypoints[n].x - w->x), uz = (float)(waypoints[n].z - w->z);
        float len = sqrtf(ux * ux + uz * uz);
        if (len == 0.0f) continue;
        ux /= len;
        uz /= len;
        float s = ux * (x - w->x) + uz * (z - w->z);
        if (!(s > 0.0f)) continue;
        float fx = w->x + s * ux, fz = w->z + s * uz;
        float d2 = (x - fx) * (x - fx) + (z - fz) * (z - fz);
        if (d2 < best) {
            best = d2;
            chosen = n;
        }
    }
    if (chosen == WAYPOINT_NO_NODE) return nearest;
    s32 r = waypoint_route(nearest, goalCount, avoidCount, goals, avoid);
    return r == chosen ? r : nearest;
}
