// What the shared effect callbacks' tests cannot give the real routines: the
// scripted random source, a flat floor at callbacks_floor instead of a
// level's collision map, and no particle model files.
#include "callbacks_fakes.h"

#include "game/collision/collision_ground.h"
#include "game/objects/partmodel.h"
#include "support/effect_harness.h"

s32 callbacks_floor = 0;

// The scripted random source of the harness: the tests choose each draw.
u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept, as the ground search below: the real ones read a level's collision
// map, which these tests do not load.
s32 collision_groundHeightAt(s32, s32, s32, CollisionTri*) { return callbacks_floor; }

// The particle models are assets of the cartridge, which these tests do not
// have: every model particle is refused.
bool partmodel_loadModel(s32, ParticleModelRef*) { return false; }
// The ground under every point is the floor at callbacks_floor.
s32 collision_findGround(const Vec3f* point, s32, GroundHit* hit, float limit) {
    return fx_floorSearch((float)callbacks_floor, point, hit, limit);
}
