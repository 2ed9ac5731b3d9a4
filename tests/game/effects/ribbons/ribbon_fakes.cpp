#include "ribbon_fakes.h"

#include <cstring>

#include "game/characters/character_raycast.h"
#include "game/characters/hit.h"
#include "game/core/objsprite.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/Light/light.h"
#include "game/player/view_shake.h"
#include "support/effect_harness.h"

RibbonFakes rbfakes;

void rbfakes_reset() {
    fx_playerRecords();  // every view's player at the origin
    rbfakes.rays.clear();
    rbfakes.raysCast = 0;
    rbfakes.rayHitCharacter = nullptr;
}

// The scripted random source: the tests choose each draw.
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept, as the world rays below: the real searches read the level's
// collision map, which these tests do not load.
s32 collision_findGround(const Vec3f* point, s32, GroundHit* hit, float limit) {
    return fx_floorSearch(0.0f, point, hit, limit);
}



// The particle models are files of the cartridge, which these tests do not
// map: a model loads as an empty block.
bool partmodel_loadModel(s32, ParticleModelRef* ref) {
    static u32 emptyModel[4];
    ref->block = emptyModel;
    return true;
}

s32 port_traced_cast_ray(float x, float y, float z, float dx, float dy, float dz, CollisionTri*, s16* verticesOut,
                         float* hitXOut, float* hitYOut, float* hitZOut, float* distanceOut, s32* propOut, u32*,
                         float maxDistance) {
    fx_log("ray from %g %g %g along %.3g %.3g %.3g max %g", x, y, z, dx + 0.0f, dy + 0.0f, dz + 0.0f, maxDistance);
    size_t n = rbfakes.raysCast++;
    if (n >= rbfakes.rays.size() || !rbfakes.rays[n].hit) return 0;
    const RibbonFakes::RayAnswer& a = rbfakes.rays[n];
    static const s16 floor[9] = {0, 0, 0, 10, 0, 0, 0, 0, 10};  // a floor triangle
    memcpy(verticesOut, floor, sizeof floor);
    *hitXOut = a.at.x, *hitYOut = a.at.y, *hitZOut = a.at.z;
    *distanceOut = a.distance;
    *propOut = a.prop;
    return 1;
}


// Kept: the real character ray also searches the level's collision map.
s32 character_raycast(Character* caster, RayHit* hit, s32 skipWorld, s32 worldOnly, float ox, float oy, float oz,
                      float dx, float dy, float dz, float maxDistance, s32 bodyOnly, s32 filter, s32 filterArg,
                      u32 skipMask) {
    fx_log("character ray slot %d from %g %g %g along %.3g %.3g %.3g length %g flags %d %d %d filter %d %d skip %u",
           (int)character_slotOf(caster), ox, oy, oz, dx + 0.0f, dy + 0.0f, dz + 0.0f, maxDistance, (int)skipWorld,
           (int)worldOnly, (int)bodyOnly, (int)filter, (int)filterArg, (unsigned)skipMask);
    hit->character = rbfakes.rayHitCharacter;
    return rbfakes.rayHitCharacter != nullptr ? RAYHIT_BODY : RAYHIT_NONE;
}
