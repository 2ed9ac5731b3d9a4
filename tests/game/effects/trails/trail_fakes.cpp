// The recorders of the trail tests: the random wrappers draw from the
// scripted source (the test picks each draw); the ground is a flat floor at
// trailFakes.floor (a map triangle of surface word 0 under every point).
#include "trail_fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/particles/particle.h"
#include "support/effect_harness.h"

TrailFakes trailFakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

static s32 floorHit(const Vec3f* point, GroundHit* hit, float limit) {
    if (!trailFakes.ground || !fx_floorSearch(trailFakes.floor, point, hit, limit)) return 0;
    const s16 h = (s16)trailFakes.floor;
    const s16 tri[9] = {-20000, h, -20000, 20000, h, -20000, 0, h, 20000};
    memcpy(hit->tri, tri, sizeof tri);
    return 1;
}
// Kept: these tests load no level collision map; the flat floor stands in for it.
s32 collision_findPropGround(const Vec3f* point, s32, GroundHit* hit, float limit) { return floorHit(point, hit, limit); }
