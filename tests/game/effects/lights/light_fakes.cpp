// What the light tests cannot give the real routines: scripted random
// numbers, rays and ground with set answers instead of a level's collision
// map, the sky switch that loads textures from the cartridge, and empty
// particle models.
#include "light_fakes.h"

#include <cmath>
#include <cstring>

#include "game/characters/character_raycast.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_world.h"
#include "game/objects/partmodel.h"
#include "support/effect_harness.h"

LightFakes lf;

void light_fakes_reset() {
    memset(&lf, 0, sizeof lf);
    // The level's props: the two that the tests place.
    prop_array = lf.props;
    prop_count = 2;
    lf.missAxis = -1;
    lf.rayDistance = 100.0f;
}

// The scripted random source: the tests choose each draw.
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: a switch of the sky's texture set loads it from the cartridge.
void levelEnv_switchSet(s32 n) { fx_log("env set %d", (int)n); }
// Kept: no sprite the tests can make answers messages 36 and 37 (the sprite
// message handlers of the effect files that would are not given), so only the
// broadcast itself shows them.
void fxsprite_broadcast(void* data, s32 message) { fx_log("sprites %d data %d", (int)message, *(u8*)data); }
// Kept, as the world ray and ground below: the real ones read the level's
// collision map, which these tests do not load.
s32 character_raycast(Character*, RayHit* hit, s32, s32, float ox, float oy, float oz, float dx, float dy, float dz,
                      float, s32, s32, s32, u32) {
    fx_log("ray from %g,%g,%g along %.3f,%.3f,%.3f", ox, oy, oz, dx, dy, dz);
    if (lf.rayMisses) return 0;
    memset(hit, 0, sizeof(*hit));
    hit->character = lf.rayCharacter;
    hit->distance = lf.rayDistance;
    hit->point = {ox + dx * lf.rayDistance, oy + dy * lf.rayDistance, oz + dz * lf.rayDistance};
    return 1;
}

s32 collision_castRayWorld(float x, float y, float z, float dx, float dy, float dz, CollisionTri*, s16*, float* hx,
                           float* hy, float* hz, float* distance, s32*, u32*, float) {
    const float d[3] = {dx, dy, dz};
    s32 axis = 0;
    for (s32 k = 1; k < 3; k++)
        if (std::fabs(d[k]) > std::fabs(d[axis])) axis = k;
    if (axis == lf.missAxis && (d[axis] > 0) == (lf.missSign > 0)) return 0;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    float t = lf.rayDistance / length;
    *hx = x + dx * t;
    *hy = y + dy * t;
    *hz = z + dz * t;
    *distance = lf.rayDistance;
    return 1;
}

// The particle models are files of the cartridge, which these tests do not
// map: a model loads as an empty block, or is refused with refuseParticles.
bool partmodel_loadModel(s32, ParticleModelRef* ref) {
    if (lf.refuseParticles) return false;
    static u32 emptyModel[4];
    ref->block = emptyModel;
    return true;
}

// Kept, as the ground height below: the map-node search reads the level's
// collision map.
CollisionNode* collision_findNode(s32 x, s32 z) {
    fx_log("node at %d,%d", (int)x, (int)z);
    return lf.node;
}

s32 collision_groundHeightAt(s32 x, s32 y, s32 z, CollisionTri*) {
    fx_log("ground at %d,%d,%d", (int)x, (int)y, (int)z);
    return x < lf.groundEndX ? lf.groundHeight : -10000;
}
