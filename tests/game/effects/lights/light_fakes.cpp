// The recorders of this program: scripted random numbers, Lights from a
// small array, props by id, rays with set answers, and logs of the level
// switches, sprite broadcasts and sounds.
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
    lf.missAxis = -1;
    lf.rayDistance = 100.0f;
}

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

Prop* prop_findById(s32 id) {
    for (Prop& p : lf.props)
        if (id != 0 && p.id == id) return &p;
    return nullptr;
}

void levelEnv_switchSet(s32 n) { fx_log("env set %d", (int)n); }
void fxsprite_broadcast(void* data, s32 message) { fx_log("sprites %d data %d", (int)message, *(u8*)data); }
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

// A model particle without its model: the template and the extra bytes.
ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32 lightSets, u32 userValue, u32 extraBytes,
                               s32 ownerTag, s32 list) {
    fx_log("model particle %d light sets %u value %u extra %u", (int)t->modelId, lightSets, userValue, extraBytes);
    if (lf.refuseParticles) return nullptr;
    ModelParticle* p = (ModelParticle*)object_create(PARTMODEL_KIND, list, PARTMODEL_SIZE + extraBytes, 1, ownerTag, 1);
    if (p == nullptr) return nullptr;
    memset((u8*)p + sizeof(ObjectHeader), 0, PARTMODEL_SIZE + extraBytes - sizeof(ObjectHeader));
    p->t = *t;
    partmodel_liveCount++;
    partmodel_modelUseCount[t->modelId]++;
    return p;
}

void collision_selectAreaTraced(s32 n) { fx_log("area %d", (int)n); }
CollisionNode* collision_findNode(s32 x, s32 z) {
    fx_log("node at %d,%d", (int)x, (int)z);
    return lf.node;
}

s32 collision_groundHeightAt(s32 x, s32 y, s32 z, CollisionTri*) {
    fx_log("ground at %d,%d,%d", (int)x, (int)y, (int)z);
    return x < lf.groundEndX ? lf.groundHeight : -10000;
}
