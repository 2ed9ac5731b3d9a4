// What the siege, lamp and level-task tests cannot give the real routines:
// the scripted random source of the effect harness, no particle model files
// and no collision map.
#include "game/collision/collision_ground.h"
#include "game/objects/partmodel.h"
#include "support/effect_harness.h"

// The scripted random source: the tests choose each draw.
u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// The particle models are assets of the cartridge, which these tests do not
// map: every model particle is refused.
bool partmodel_loadModel(s32, ParticleModelRef*) { return false; }

// The world ray reads the level's collision map, which these tests do not
// load: no floor under the lamps' light.
s32 port_traced_cast_ray(float, float, float, float, float, float, CollisionTri*, s16*, float*, float*, float*, float*,
                         s32*, u32*, float) {
    return 0;
}
