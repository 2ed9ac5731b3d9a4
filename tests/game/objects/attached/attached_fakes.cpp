// The recorders of this program: the random wrappers draw from the scripted
// source and the world ray meets what the test sets.
#include "attached_fakes.h"

#include "game/collision/collision_ray.h"
#include "support/effect_harness.h"

AttachedFakes afakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: these tests load no level collision map; the ray meets what the test sets.
s32 collision_castRayWorld(float x, float y, float z, float dx, float dy, float dz, CollisionTri*, s16* vertices,
                           float* hx, float* hy, float* hz, float*, s32* prop, u32*, float) {
    afakes.rays++;
    if (!afakes.rayHits) return 0;
    if (vertices != nullptr)
        for (s32 i = 0; i < 9; i++) vertices[i] = afakes.polygon[i];
    if (hx != nullptr) *hx = afakes.hit.x, *hy = afakes.hit.y, *hz = afakes.hit.z;
    if (prop != nullptr) *prop = -1;
    return 1;
}

