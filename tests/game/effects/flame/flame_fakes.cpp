// The stand-ins of the flame tests: the random wrappers draw from the
// scripted source; the world ray meets one wall across +x.
#include "flame_fakes.h"

#include <cmath>
#include <cstring>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/characters/character.h"
#include "game/particles/light_record.h"
#include "support/effect_harness.h"
#include "game/particles/charfire.h"
#include "game/particles/particle.h"
#include "game/collision/collision_nodes.h"
#include "game/objects/swarm.h"

FlameFakes flameFakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: no level collision map is loaded; the ray meets one wall.
s32 collision_castRayWorld(float x, float, float, float dx, float dy, float dz, CollisionTri*, s16*, float* hitX,
                           float*, float*, float* distance, s32*, u32*, float maxDistance) {
    float d;
    if (!flameFakes.wall || !fx_wallRay(flameFakes.wallX, x, dx, dy, dz, maxDistance, &d)) return 0;
    if (hitX != nullptr) *hitX = flameFakes.wallX;
    if (distance != nullptr) *distance = d;
    return 1;
}
// Kept: the real routine loads the swarm's model from a mapped cartridge.
void swarm_ensureSlot(s32 n) { fx_log("swarm slot %d", (int)n); }
// Kept: no level collision map is loaded; the ground is at -20.
s32 collision_groundHeightAt(s32, s32, s32, CollisionTri*) { return -20; }
