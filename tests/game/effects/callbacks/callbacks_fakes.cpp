// Fakes of the services the shared effect callbacks call: the scripted random
// source, a flat floor at callbacks_floor, and recorders of the spawners,
// sounds and screen services.
#include "callbacks_fakes.h"

#include <cstring>

#include "game/Effects/Splat/splat.h"
#include "game/collision/collision_ground.h"
#include "game/objects/partmodel.h"
#include "game/particles/pad.h"
#include "support/effect_harness.h"

s32 callbacks_floor = 0;

u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

void collision_selectAreaTraced(s32) {}
s32 collision_groundHeightAt(s32, s32, s32, CollisionTri*) { return callbacks_floor; }

void fx_spawnSparkFan(s32 count, s32 model, s32, s32, float, float y, float, float speed, float, float, float, float,
                      s32, s32) {
    fx_log("spark fan %d of model %d at y %g speed %g", (int)count, (int)model, y, speed);
}
void fx_spawnSpriteRing(s32, s32, s32 count, s32, s32, float, float y, float, float radius, float) {
    fx_log("sprite ring %d at y %g radius %g", (int)count, y, radius);
}
void spritefx_sprayAt(s32, s32 y, s32, s32 count, s32 speed, s32, s32) {
    fx_log("spray %d at y %d speed %d", (int)count, (int)y, (int)speed);
}
void dynmodel_release(s32 slot) { fx_log("release slot %d", (int)slot); }
s32 sound_play(s32 id, s32 volume, s32 pan, s32 cents, s32) {
    fx_log("sound %d %d %d %d", (int)id, (int)volume, (int)pan, (int)cents);
    return 0;
}
void fbcopy_setMode(s32 alpha, s32 pass) { fx_log("frame copy %d %d", (int)alpha, (int)pass); }
void music_setPaused(s32 flag) { fx_log("music paused %d", (int)flag); }
void player_setCharacter(Player*, s32 slot) { fx_log("player to slot %d", (int)slot); }
s32 player_startScreenFlash(Player*, s32 preset, s32) {
    fx_log("screen flash %d", (int)preset);
    return 0;
}
RumbleRequest* pad_startRumble(const RumbleParams* p, s32, u8, u8) {
    fx_log("rumble %d level %d", (int)p->timer, (int)p->level);
    return nullptr;
}
Splat* splat_spawnUnlessNear(const SplatTemplate* t, s32, const u8*, s32, s32, s32, s32) {
    fx_log("splat type %d image %d at %g,%g", (int)t->type, (int)t->image, t->x, t->y);
    return nullptr;
}
// The particle models are assets of the cartridge, which these tests do not
// have: every model particle is refused.
bool partmodel_loadModel(s32, ParticleModelRef*) { return false; }
// The ground under every point is the floor at callbacks_floor.
s32 collision_findGround(const Vec3f* point, s32, GroundHit* hit, float limit) {
    return fx_floorSearch((float)callbacks_floor, point, hit, limit);
}
void collision_loadCharacterGround(GroundHit* hit, const Character*) { memset(hit, 0, sizeof *hit); }
