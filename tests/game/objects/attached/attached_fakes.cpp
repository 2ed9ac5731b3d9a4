// The recorders of this program: the random wrappers draw from the scripted
// source, the world ray meets what the test sets, sounds are logged, and the
// view test sees every point.
#include "attached_fakes.h"

#include "game/collision/collision_cull.h"
#include "game/collision/collision_ray.h"
#include "game/core/view.h"
#include "game/sound/sound_effects.h"
#include "support/effect_harness.h"

AttachedFakes afakes;

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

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

s32 sound_play(s32 id, s32 volume, s32 pan, s32, s32) {
    fx_log("play %#x vol %d pan %d", (unsigned)id, (int)volume, (int)pan);
    return afakes.nextHandle;
}
void sound_stop(s32 handle) { fx_log("stop %d", (int)handle); }
s32 sound_playAt(s32 id, s32, s32, s32, s32, s32 x, s32 y, s32 z, s32, s32) {
    fx_log("playAt %d at %d,%d,%d", (int)id, (int)x, (int)y, (int)z);
    return afakes.nextHandle;
}
void sound_updatePosition(s32 handle, s32, s32, s32, s32, s32 x, s32 y, s32 z, s32, s32) {
    fx_log("move %d to %d,%d,%d", (int)handle, (int)x, (int)y, (int)z);
}
s32 sound_startAt(s32, s32 id, s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    fx_log("creak %d", (int)id);
    return afakes.nextHandle;
}
s32 sound_isPlaying(s32) { return afakes.soundPlaying; }

s32 cull_sphereInView(const View*, const FloatMatrix*, float, float, float, float, float, float) { return 1; }
View* view_get(s32) {
    static View v;
    return &v;
}
