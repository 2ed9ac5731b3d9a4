// The ground and ceiling probes over the map (set 0), and their combination
// with the props' probes. Heights at a point are fixed point with 8 fraction
// bits; products that may leave the 32-bit range wrap as the game's did.
#include "game/collision/collision_ground.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/characters/character.h"
#include "game/collision/collision_props.h"
#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Turns a point into the ground below it or the ceiling above it. A probe has a query fill
// collision_candidates with the triangles over (x, z), chooses the nearest one in height and
// copies it into a GroundHit, because the next query overwrites the candidates. Wider probes run
// narrower ones on separate copies of the hit and merge them with combine. The caching entries
// first try the triangle already in the hit, and the NoCache ones skip that step. The point's y is
// the near end of the accepted height window and limit the far end.
GAME_BSS TriCandidate collision_candidates[COLLISION_CANDIDATES];

namespace {

// Keeps the quick box test looser than collision_pointInTri, which accepts a point one unit past
// the right-hand edge.
constexpr s32 BOUNDS_SLACK = 2;
constexpr float FLAT_REACH = 1000.0f;  // the flat triangle stood in for a flat ground
constexpr u32 FLAT_GROUND = 0x200000;  // Character flagsB: stands on a flat ground
constexpr u8 PROP_LEVEL_GEOMETRY = 0x80;  // the prop's first flags byte: counts as level geometry

// Signed overflow is undefined in C++, so these work in unsigned and convert back to get a plain
// 32-bit wrap.
s32 wrapMul(s32 a, s32 b) { return (s32)((u32)a * (u32)b); }
s32 wrapAdd(s32 a, s32 b) { return (s32)((u32)a + (u32)b); }
s32 wrapSub(s32 a, s32 b) { return (s32)((u32)a - (u32)b); }
s32 shiftUp8(s32 a) { return (s32)((u32)a << 8); }

// The step of a value over a span: ((b - a) << 8) / (span + 1).
s32 stepOver(s32 a, s32 b, s32 span) { return collision_fixedDiv(shiftUp8(wrapSub(b, a)), wrapAdd(span, 1)); }

float candidateHeight(const TriCandidate& c) { return (float)c.height / 256.0f; }

// Stores x, y, z for each corner in turn, the layout that collision_heightOnTri reads back when
// the hit is used as a cache.
void copyTriangle(GroundHit* hit, const TriCandidate& c) {
    for (s32 k = 0; k < 3; k++)
        for (s32 i = 0; i < 3; i++) hit->tri[3 * k + i] = collision_vertex(c.base, c.tri->v[k])[i];
}

// The candidate a ground (highest at or below y) or ceiling (lowest at or
// above y) takes, the first on ties; -1 none.
s32 chooseGround(s32 count, float y) {
    s32 best = -1;
    for (s32 i = 0; i < count; i++) {
        float h = candidateHeight(collision_candidates[i]);
        // The strict comparison keeps the first of equal heights. With y 100, heights 40, 90, 120
        // give index 1: 120 is above the point and 90 beats 40.
        if (h <= y && (best < 0 || h > candidateHeight(collision_candidates[best]))) best = i;
    }
    return best;
}
s32 chooseCeiling(s32 count, float y) {
    s32 best = -1;
    for (s32 i = 0; i < count; i++) {
        float h = candidateHeight(collision_candidates[i]);
        if (h >= y && (best < 0 || h < candidateHeight(collision_candidates[best]))) best = i;
    }
    return best;
}

// Leaves the flags to the caller, since ground and ceiling set the valid bit under different
// conditions. The candidate must come from the map, because the surface is looked up by its place
// in the map's triangle array.
void takeMapCandidate(GroundHit* hit, const TriCandidate& c) {
    hit->height = candidateHeight(c);
    copyTriangle(hit, c);
    hit->surface = collision_mapSurface((s32)(c.tri - collision_setTriangles[COLLISION_SET_MAP]));
    hit->source = GROUND_SOURCE_MAP;
    hit->owner = nullptr;
}

// CACHE_NOT_OVER means the point has left the triangle sideways and a full probe is needed.
// CACHE_MISS means it is still over the triangle but the height is outside the window, which the
// caching finders take as a final no.
enum CacheAnswer { CACHE_NOT_OVER, CACHE_MISS, CACHE_HIT };

CacheAnswer fromCache(const Vec3f* point, GroundHit* hit, float limit, bool ground) {
    float h;
    if (collision_heightOnTri(nullptr, hit->tri, &h, point->x, point->z) == nullptr) return CACHE_NOT_OVER;
    // For ground with limit 50 and the point at 100, a height of 80 is a hit, while 30 and 120 are
    // misses.
    bool miss = ground ? (h < limit || h > point->y) : (h > limit || h < point->y);
    if (miss) return CACHE_MISS;
    // Only the height and the valid bit are refreshed; the surface, source and owner still
    // describe the same triangle. On the other two answers the hit is left untouched.
    hit->height = h;
    hit->flags |= GROUND_FLAG_VALID;
    return CACHE_HIT;
}

// A ground window above the point, or a ceiling window below it: nothing to find.
bool outOfRange(const Vec3f* point, GroundHit* hit, float limit, bool ground) {
    // Equal values pass, leaving a window of exactly one height.
    if (ground ? limit > point->y : limit < point->y) {
        hit->flags &= ~GROUND_FLAG_VALID;
        return true;
    }
    return false;
}

// Two probes' results: the preferred copy wins ties; neither found gives
// the better start value with the valid bit cleared.
s32 combine(GroundHit* hit, const GroundHit& other, s32 foundOther, const GroundHit& preferred, s32 foundPreferred,
            bool ground) {
    bool takeOther;
    // A found result beats one that was not found, whatever the heights. Only when both agree do
    // heights decide, so for ground 95 beats 90, and 90 against 90 keeps the preferred copy.
    if (foundOther != foundPreferred)
        takeOther = foundOther != 0;
    else
        takeOther = ground ? other.height > preferred.height : other.height < preferred.height;
    *hit = takeOther ? other : preferred;
    if (foundOther || foundPreferred) return 1;
    // The copy kept here may still hold a triangle that lay past the limit, so the valid bit must
    // go even though the height looks real.
    hit->flags &= ~GROUND_FLAG_VALID;
    return 0;
}

// The props of one list (as the last search left it) at the point, brought
// into world space for this frame first.
s32 propCore(const Vec3f* point, GroundHit* hit, float limit, bool ground, bool listB) {
    hit->height = ground ? GROUND_NONE : CEILING_NONE;
    u16* list = listB ? collision_propListB : collision_propListA;
    s32 count = listB ? collision_propCountB : collision_propCountA;
    // The apply must come before the query, which would otherwise test triangles not yet placed
    // for this frame.
    port_traced_node_list_apply(count, list, 0);
    s32 n = port_traced_node_list_query((s32)point->x, (s32)point->z, count, list);
    s32 best = ground ? chooseGround(n, point->y) : chooseCeiling(n, point->y);
    if (best < 0) {
        hit->flags &= ~GROUND_FLAG_VALID;
        return 0;
    }
    const TriCandidate& c = collision_candidates[best];
    hit->height = candidateHeight(c);
    copyTriangle(hit, c);
    hit->surface = collision_propSurface(c.owner, (s32)(c.tri - collision_setTriangles[COLLISION_SET_PROPS]));
    hit->owner = &prop_array[c.owner];
    hit->flags |= GROUND_FLAG_VALID | GROUND_FLAG_CACHED;
    if (prop_array[c.owner].flags & PROP_LEVEL_GEOMETRY) hit->flags |= GROUND_FLAG_LEVEL;
    hit->source = listB ? GROUND_SOURCE_PROPS_B : GROUND_SOURCE_PROPS_A;
    // A triangle past the limit returns 0 although the hit is already filled in and marked valid,
    // so callers must go by the return value.
    return ground ? hit->height >= limit : hit->height <= limit;
}

// The characters' hit meshes at the point (set 3 stays selected).
s32 actorCore(const Vec3f* point, GroundHit* hit, float limit, bool ground) {
    hit->height = ground ? GROUND_NONE : CEILING_NONE;
    // The query works on the selected set, so the selection has to come first.
    collision_selectArea(COLLISION_SET_ACTORS);
    s32 n = port_traced_character_query((s32)point->x, (s32)point->z);
    s32 best = ground ? chooseGround(n, point->y) : chooseCeiling(n, point->y);
    if (best < 0) {
        hit->flags &= ~GROUND_FLAG_VALID;
        return 0;
    }
    const TriCandidate& c = collision_candidates[best];
    hit->height = candidateHeight(c);
    copyTriangle(hit, c);
    // Hit meshes have no surface and name no owner; GROUND_SOURCE_ACTORS is what tells such a hit
    // apart.
    hit->surface = 0;
    hit->flags |= GROUND_FLAG_VALID | GROUND_FLAG_CACHED;
    hit->source = GROUND_SOURCE_ACTORS;
    hit->owner = nullptr;
    return ground ? hit->height >= limit : hit->height <= limit;
}

// The props' probes at the point: lists A and B, combined (B on ties).
s32 propsProbe(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit, bool ground) {
    s32 countA = 0, countB = 0;
    // The search leaves the lists and their counts in globals, and propCore reads those rather
    // than the two locals. It must run before either list is probed.
    collision_findPropsAtPoint(point, skipProp, &countA, &countB);
    GroundHit a = *hit, b = *hit;
    s32 foundA = ground ? collision_propGroundA(point, &a, limit) : collision_propCeilingA(point, &a, limit);
    s32 foundB = ground ? collision_propGroundB(point, &b, limit) : collision_propCeilingB(point, &b, limit);
    return combine(hit, a, foundA, b, foundB, ground);
}

s32 mapPropProbe(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit, bool ground) {
    if (outOfRange(point, hit, limit, ground)) return 0;
    // Both copies start from the caller's hit, so neither probe sees what the other wrote. The map
    // is the preferred copy and wins when a prop lies at the same height.
    GroundHit props = *hit, map = *hit;
    s32 foundProps = propsProbe(point, skipProp, &props, limit, ground);
    s32 foundMap = ground ? collision_mapGround(point, &map, limit) : collision_mapCeiling(point, &map, limit);
    return combine(hit, props, foundProps, map, foundMap, ground);
}

// Map and props, then the characters' hit meshes (characters on ties).
s32 allGround(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    if (outOfRange(point, hit, limit, true)) return 0;
    GroundHit world = *hit, actors = *hit;
    // The map and props are already merged here, so an actor's mesh has to match or beat the
    // better of the two.
    s32 foundWorld = mapPropProbe(point, skipProp, &world, limit, true);
    s32 foundActors = actorCore(point, &actors, limit, true);
    return combine(hit, world, foundWorld, actors, foundActors, true);
}

// The cached triangle first: its hit or miss answers, else the probe runs.
template <typename Probe>
s32 cacheFirst(const Vec3f* point, GroundHit* hit, float limit, bool ground, Probe probe) {
    if (hit->flags & GROUND_FLAG_CACHED) {
        CacheAnswer a = fromCache(point, hit, limit, ground);
        // A miss returns 0 without a probe: while the point stays over the cached triangle,
        // another floor inside the window is not looked for.
        if (a != CACHE_NOT_OVER) return a == CACHE_HIT;
    }
    return probe();
}

}  // namespace

// Takes its arrays from the set selected at this moment and starts writing at the front of
// collision_candidates, so the previous query's results are lost.
void collision_initGather(GroundGather* c, s32 x, s32 z) {
    *c = {x, z, collision_candidates, 0, collision_curTriangles, collision_curBounds, 0, 0, 0};
}

// Appends triangle n if (x, z) lies in it. The bounds turn most far triangles away before the
// corners are fetched, and last records n even when the triangle is rejected.
void collision_testGroundTri(GroundGather* c, s32 n) {
    c->last = n;
    const CollisionBounds& b = c->bounds[n];
    if (c->x < b.minX - BOUNDS_SLACK || c->z < b.minZ - BOUNDS_SLACK || c->x > b.maxX + BOUNDS_SLACK ||
        c->z > b.maxZ + BOUNDS_SLACK)
        return;
    s32 v[3][3];
    for (s32 k = 0; k < 3; k++) {
        const s16* p = collision_vertex(c->base, c->tris[n].v[k]);
        v[k][0] = p[0], v[k][1] = p[1], v[k][2] = p[2];
    }
    s32 height;
    if (!collision_pointInTri(c->x, c->z, v[0], v[1], v[2], &height)) return;
    *c->write = {height, &c->tris[n], c->base, c->owner};
    // The candidate is written before the count is checked. At the cap neither count nor write
    // moves, so further hits keep overwriting the slot just after the counted ones, and the array
    // must have room for it.
    if (c->count < (s32)COLLISION_CANDIDATES_COUNTED) {
        c->count++;
        c->write++;
    }
}

// Division that cannot trap: a zero divisor gives -1 or 1 by the sign of a, and -1 is handled
// apart because the lowest 32-bit value has no positive counterpart.
s32 collision_fixedDiv(s32 a, s32 b) {
    if (b == 0) return a >= 0 ? -1 : 1;
    if (b == -1) return wrapSub(0, a);
    return a / b;
}

// Sorts the corners by z, finds where the line at pz crosses the long edge and one short edge, and
// interpolates the height between the crossings. With corners (0, 0, 0), (0, 0, 9), (9, 18, 9) and
// the point (2, 5), the long edge is crossed at x 4 and the short one at x 0, so the point is
// inside. The heights there are 2300 and 0, and the result is 1150, about 4.49. heightOut is
// written only on success.
s32 collision_pointInTri(s32 px, s32 pz, const s32* v0, const s32* v1, const s32* v2, s32* heightOut) {
    const s32* p[3] = {v0, v1, v2};
    auto z = [&](s32 k) { return p[k][2]; };
    auto swap = [&](s32 a, s32 b) {
        const s32* t = p[a];
        p[a] = p[b];
        p[b] = t;
    };
    // After this step p[0] has the smallest z. The swap further down puts the largest in p[2], so
    // p[0] to p[2] is the edge spanning the whole z range.
    if (z(0) < z(1)) {
        if (z(0) > z(2)) swap(0, 2);
    } else if (z(1) < z(2)) {
        swap(0, 1);
    } else {
        swap(0, 2);
    }
    if (pz < z(0)) return 0;
    if (z(2) < z(1)) swap(1, 2);
    if (pz > z(2)) return 0;
    const s32 *a, *b;
    s32 t;
    // p[1] splits the triangle in two along z. A point level with it uses the edge from p[1] to
    // p[2], with t 0.
    if (pz >= z(1)) {
        a = p[1], b = p[2], t = pz - z(1);
    } else {
        a = p[0], b = p[1], t = pz - z(0);
    }
    s32 dz = pz - z(0);
    // stepOver divides by span + 1, so an edge lying along x, with span 0, does not divide by
    // zero. In return the steps fall a little short: 9 units over a span of 9 give 2304 / 10 = 230
    // rather than 256.
    s32 longSpan = z(2) - z(0), shortSpan = b[2] - a[2];
    s32 xL = wrapAdd(p[0][0], wrapMul(stepOver(p[0][0], p[2][0], longSpan), dz) >> 8);
    s32 xS = wrapAdd(a[0], wrapMul(stepOver(a[0], b[0], shortSpan), t) >> 8);
    // Either edge may be the left one, hence the two cases. The extra unit on the right makes up
    // for steps that round short.
    bool inside = xS >= xL ? (xL <= px && px <= xS + 1) : (xS <= px && px <= xL + 1);
    if (!inside) return 0;
    s32 yL = wrapAdd(shiftUp8(p[0][1]), wrapMul(stepOver(p[0][1], p[2][1], longSpan), dz));
    s32 yS = wrapAdd(shiftUp8(a[1]), wrapMul(stepOver(a[1], b[1], shortSpan), t));
    // Where the edges meet the divisor is 0 and the slope becomes 1 or -1. As px is then at most
    // one unit from xS, the height stays within 1/256 of yS.
    s32 slope = collision_fixedDiv(shiftUp8(wrapSub(yL, yS)), wrapSub(xL, xS));
    s32 y = wrapAdd(yS, wrapMul(slope, wrapSub(px, xS)) >> 8);
    // Rounding and wrapping can carry the height beyond the corners, so it is held between the
    // lowest and highest of them.
    s32 lo = v0[1], hi = v0[1];
    for (const s32* v : {v1, v2}) lo = v[1] < lo ? v[1] : lo, hi = v[1] > hi ? v[1] : hi;
    if (y < shiftUp8(lo)) y = shiftUp8(lo);
    if (y > shiftUp8(hi)) y = shiftUp8(hi);
    *heightOut = y;
    return 1;
}

s32 collision_gatherAllGroundTris(s32 x, s32 z) {
    GroundGather c;
    collision_initGather(&c, x, z);
    for (s32 n = 0; n < collision_curCount; n++) collision_testGroundTri(&c, n);
    return c.count;
}

// Walks the tree down to the leaf square holding the point and tests only that leaf's triangles.
// Without a ready tree it falls back to testing the whole set.
s32 collision_gatherGroundTris(s32 x, s32 z) {
    if (!collision_ready) return collision_gatherAllGroundTris(x, z);
    GroundGather c;
    collision_initGather(&c, x, z);
    const CollisionNode* node = collision_curTree;
    while (node != nullptr) {
        s32 dx = x - node->centreX, dz = z - node->centreZ;
        // The borders are inclusive: with centre 0 and half size 64, x 64 is inside and 65 is not.
        // Going to the next node skips everything beneath this one.
        if (dx > node->halfSize || -dx > node->halfSize || dz > node->halfSize || -dz > node->halfSize) {
            node = collision_nodeNext(node);
            continue;
        }
        const CollisionNode* child = collision_nodeChild(node);
        if (child != nullptr) {
            node = child;
            continue;
        }
        const u8* p = collision_leafList(node);
        for (s32 index = 0; collision_leafNext(&p, &index);) collision_testGroundTri(&c, index);
        // The first leaf reached ends the walk, so a point on a border shared by two leaves is
        // tested once and yields no duplicates.
        break;
    }
    return c.count;
}

// Takes either a triangle of the current vertices or, when that is null, nine stored coordinates.
// Returns heightOut on success and null otherwise, with heightOut left as it was.
float* collision_heightOnTri(const CollisionTri* triangle, const s16* coordinates, float* heightOut, float x,
                             float z) {
    s32 v[3][3];
    for (s32 k = 0; k < 3; k++) {
        const s16* p = triangle != nullptr ? collision_vertex(0, triangle->v[k]) : coordinates + 3 * k;
        v[k][0] = p[0], v[k][1] = p[1], v[k][2] = p[2];
    }
    if (triangle == nullptr) {
        // A cached triangle whose first or second group of four coordinates is all zero is absent.
        bool first = true, second = true;
        // The ninth coordinate is not looked at. A real triangle that happens to match, such as
        // one with its first corner at the origin and the second at x 0, is also taken as absent.
        for (s32 i = 0; i < 4; i++) first &= coordinates[i] == 0, second &= coordinates[4 + i] == 0;
        if (first || second) return nullptr;
    }
    s32 h;
    // Rounds to nearest, whereas the probes cut the fraction off: x 10.6 is tested as 11 here and
    // as 10 in a query.
    if (!collision_pointInTri((s32)lroundf(x), (s32)lroundf(z), v[0], v[1], v[2], &h)) return nullptr;
    *heightOut = (float)h / 256.0f;
    return heightOut;
}

// Does not check the window itself; the callers do so first. With no candidate the hit keeps the
// GROUND_NONE height and loses its valid bit.
s32 collision_mapGround(const Vec3f* point, GroundHit* hit, float limit) {
    hit->height = GROUND_NONE;
    collision_selectArea(COLLISION_SET_MAP);
    s32 count = port_traced_point_query((s32)point->x, (s32)point->z);
    s32 best = chooseGround(count, point->y);
    if (best < 0) {
        hit->flags &= ~GROUND_FLAG_VALID;
        return 0;
    }
    takeMapCandidate(hit, collision_candidates[best]);
    hit->flags |= GROUND_FLAG_LEVEL | GROUND_FLAG_VALID | GROUND_FLAG_CACHED;
    // Ground below the limit returns 0 but stays in the hit with its triangle and flags.
    return hit->height >= limit;
}

s32 collision_mapCeiling(const Vec3f* point, GroundHit* hit, float limit) {
    hit->height = CEILING_NONE;
    collision_selectArea(COLLISION_SET_MAP);
    s32 count = port_traced_point_query((s32)point->x, (s32)point->z);
    s32 best = chooseCeiling(count, point->y);
    if (best < 0) {
        hit->flags &= ~GROUND_FLAG_VALID;
        return 0;
    }
    takeMapCandidate(hit, collision_candidates[best]);
    hit->flags |= GROUND_FLAG_LEVEL | GROUND_FLAG_CACHED;
    // Unlike the ground probe, a ceiling past the limit is stored as cached without being marked
    // valid here.
    if (hit->height > limit) return 0;
    hit->flags |= GROUND_FLAG_VALID;
    return 1;
}

s32 collision_findGroundNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    return mapPropProbe(point, skipProp, hit, limit, true);
}

// A cached hit saves both the prop search and the map query, so repeated calls should pass the
// same GroundHit back in.
s32 collision_findGround(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    if (hit->flags & GROUND_FLAG_CACHED) {
        CacheAnswer a = fromCache(point, hit, limit, true);
        if (a != CACHE_NOT_OVER) return a == CACHE_HIT;
    }
    return mapPropProbe(point, skipProp, hit, limit, true);
}

s32 collision_findMapGroundNoCache(const Vec3f* point, GroundHit* hit, float limit) {
    if (outOfRange(point, hit, limit, true)) return 0;
    return collision_mapGround(point, hit, limit);
}

s32 collision_findCeilingNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    return mapPropProbe(point, skipProp, hit, limit, false);
}

s32 collision_findCeiling(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    if (hit->flags & GROUND_FLAG_CACHED) {
        CacheAnswer a = fromCache(point, hit, limit, false);
        if (a != CACHE_NOT_OVER) return a == CACHE_HIT;
    }
    return mapPropProbe(point, skipProp, hit, limit, false);
}

s32 collision_findMapCeilingNoCache(const Vec3f* point, GroundHit* hit, float limit) {
    if (outOfRange(point, hit, limit, false)) return 0;
    return collision_mapCeiling(point, hit, limit);
}

s32 collision_findMapCeiling(const Vec3f* point, GroundHit* hit, float limit) {
    if (hit->flags & GROUND_FLAG_CACHED) {
        CacheAnswer a = fromCache(point, hit, limit, false);
        if (a != CACHE_NOT_OVER) return a == CACHE_HIT;
    }
    return collision_findMapCeilingNoCache(point, hit, limit);
}

// Never runs a probe: a point that has left the triangle and one outside the height window both
// give 0, with the hit unchanged.
s32 collision_recheckGround(const Vec3f* point, GroundHit* hit, float limit) {
    return (hit->flags & GROUND_FLAG_CACHED) && fromCache(point, hit, limit, true) == CACHE_HIT;
}

s32 collision_recheckCeiling(const Vec3f* point, GroundHit* hit, float limit) {
    return (hit->flags & GROUND_FLAG_CACHED) && fromCache(point, hit, limit, false) == CACHE_HIT;
}

// Rebuilds a hit from what the character remembers, marked as cached so that the next find can
// answer from it without a search.
void collision_loadCharacterGround(GroundHit* hit, const Character* ch) {
    hit->height = ch->floorY;
    if (ch->flagsB & FLAT_GROUND) {
        s16 x = (s16)ch->posX, y = (s16)ch->floorY, z = (s16)ch->posZ;
        s16 r = (s16)FLAT_REACH;
        // A wide triangle around the character: at x 200, z 300 its corners are (1200, 1300),
        // (-800, 300) and (1200, -700). The 16-bit corners drop fractions, so a floorY of 12.75
        // gives a triangle at 12 while hit->height keeps 12.75.
        const s16 flat[9] = {(s16)(x + r), y, (s16)(z + r), (s16)(x - r), y, z, (s16)(x + r), y, (s16)(z - r)};
        memcpy(hit->tri, flat, sizeof flat);
    } else {
        memcpy(hit->tri, ch->groundTri, sizeof hit->tri);
    }
    hit->surface = ch->groundSurface;
    hit->flags = GROUND_FLAG_VALID | GROUND_FLAG_CACHED;
    // groundProp is the prop's index + 1, so 0 means the map and the array needs the 1 taken off
    // again.
    if (ch->groundProp == 0) {
        hit->flags |= GROUND_FLAG_LEVEL;
        hit->source = GROUND_SOURCE_MAP;
        hit->owner = nullptr;
        return;
    }
    Prop* prop = &prop_array[ch->groundProp - 1];
    // collision_findFloorAllAreas picks prop floors from list A only, which is why that source is
    // the one given.
    hit->source = GROUND_SOURCE_PROPS_A;
    hit->owner = prop;
    if (prop->flags & PROP_LEVEL_GEOMETRY) hit->flags |= GROUND_FLAG_LEVEL;
}

// This and the three after it probe the lists as the last prop search left them, so
// collision_findPropsAtPoint must have run for the same point.
s32 collision_propGroundA(const Vec3f* point, GroundHit* hit, float limit) {
    return propCore(point, hit, limit, true, false);
}
s32 collision_propGroundB(const Vec3f* point, GroundHit* hit, float limit) {
    return propCore(point, hit, limit, true, true);
}
s32 collision_propCeilingA(const Vec3f* point, GroundHit* hit, float limit) {
    return propCore(point, hit, limit, false, false);
}
s32 collision_propCeilingB(const Vec3f* point, GroundHit* hit, float limit) {
    return propCore(point, hit, limit, false, true);
}

// Leaves the window check to the caller, unlike the two finders below.
s32 collision_actorGround(const Vec3f* point, GroundHit* hit, float limit) {
    return actorCore(point, hit, limit, true);
}

s32 collision_findActorGroundNoCache(const Vec3f* point, GroundHit* hit, float limit) {
    if (outOfRange(point, hit, limit, true)) return 0;
    return actorCore(point, hit, limit, true);
}

s32 collision_findActorCeilingNoCache(const Vec3f* point, GroundHit* hit, float limit) {
    if (outOfRange(point, hit, limit, false)) return 0;
    return actorCore(point, hit, limit, false);
}

s32 collision_findGroundAllNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    return allGround(point, skipProp, hit, limit);
}

s32 collision_findGroundAll(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    // The probe is passed as a lambda so that its work is done only when the cached triangle
    // cannot answer.
    return cacheFirst(point, hit, limit, true, [&] { return allGround(point, skipProp, hit, limit); });
}

s32 collision_findPropGroundNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    if (outOfRange(point, hit, limit, true)) return 0;
    s32 countA, countB;
    // The counts are not needed here because the search also leaves them in the globals. Only list
    // B is probed, so list A props are not found by this one.
    collision_findPropsAtPoint(point, skipProp, &countA, &countB);
    return collision_propGroundB(point, hit, limit);
}

s32 collision_findPropGround(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    return cacheFirst(point, hit, limit, true,
                      [&] { return collision_findPropGroundNoCache(point, skipProp, hit, limit); });
}

s32 collision_propGround(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    // Source and owner are reset here as well as the valid bit, so a caller reading the owner
    // after a failure does not get the prop of an earlier probe.
    if (outOfRange(point, hit, limit, true)) {
        hit->source = GROUND_SOURCE_NONE;
        hit->owner = nullptr;
        return 0;
    }
    return propsProbe(point, skipProp, hit, limit, true);
}

s32 collision_findPropCeilingNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit) {
    if (outOfRange(point, hit, limit, false)) return 0;
    return propsProbe(point, skipProp, hit, limit, false);
}

void collision_loadStoredGround(GroundHit* hit, const StoredGround* record) {
    hit->height = record->height;
    memcpy(hit->tri, record->tri, sizeof hit->tri);
    hit->surface = record->surface;
    hit->owner = record->owner;
    bool map = record->isMap == 1;
    // Only a map record is marked as cached. For others the triangle is copied, but with flags 0
    // the next caching find goes straight to its probe.
    hit->flags = map ? GROUND_FLAG_LEVEL | GROUND_FLAG_VALID | GROUND_FLAG_CACHED : 0;
    hit->source = map ? GROUND_SOURCE_MAP : GROUND_SOURCE_NONE;
}

s32 collision_particleHook(Particle*, const Vec3f*, s32) {
    port_left_out("collision_particleHook");
    return 1;
}

s32 collision_particleEndHook(Particle*, const Vec3f*, s32) {
    port_left_out("collision_particleEndHook");
    return 1;
}
