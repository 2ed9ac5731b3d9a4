// The recorders of this program: the random wrappers draw from the scripted
// source, the floor is flat at y = 0 (a real triangle, so that sprites can
// be laid on it), the water surface of the ripple probes is at heavyfx.surface,
// (the tests load no level collision map).
#include "heavyfx_fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/objects/burst_family.h"
#include "support/effect_harness.h"


HeavyFxFakes heavyfx;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

static s32 flatFloor(const Vec3f* point, GroundHit* hit, float limit) {
    if (!fx_floorSearch(0.0f, point, hit, limit)) return 0;
    static const s16 tri[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};
    memcpy(hit->tri, tri, sizeof tri);
    hit->source = GROUND_SOURCE_MAP;
    return 1;
}

// Kept: no level collision map is loaded; the floor is flat at y = 0.
s32 collision_findGround(const Vec3f* point, s32, GroundHit* hit, float limit) { return flatFloor(point, hit, limit); }

// A surface at heavyfx.surface seen from above, and the floor below it.
s32 collision_findGroundNoCache(const Vec3f* point, s32, GroundHit* hit, float limit) {
    memset(hit, 0, sizeof *hit);
    if (heavyfx.hasSurface && point->y >= heavyfx.surface && limit <= heavyfx.surface) {
        hit->height = heavyfx.surface;
        return 1;
    }
    return flatFloor(point, hit, limit);
}

