// The recorders of the pickup tests: the lives, sounds, bursts, remains and
// digits are logged into fx_calls; a character's effect box is its position
// with the width in `pickupFakes_boxWidth`; model effects are records in
// plain memory; the fade and zoom of view 0 are what the test sets.
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/Splat/splat.h"
#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/objects/burst_family.h"
#include "game/Effects/Shard/shard_tumble.h"
#include "game/objects/partmodel.h"
#include "support/effect_harness.h"
#include "pickup_fakes.h"

PickupFakes pickup_fakes;

void pickup_fakes_reset() {
    pickup_fakes.lives = 0;
    pickup_fakes.boxWidth = 0.0f;
    pickup_fakes.zoomOff = 1;
    pickup_fakes.fadeAlpha = 0;
    pickup_fakes.splatCount = 0;
    memset(pickup_fakes.splats, 0, sizeof pickup_fakes.splats);
    memset(pickup_fakes.effect, 0, sizeof pickup_fakes.effect);
}

s32 player_getStat(s32 player, s32 kind) {
    fx_log("get stat player %d kind %d", (int)player, (int)kind);
    return pickup_fakes.lives;
}
void player_setStat(s32 player, s32 kind, s32 value) {
    fx_log("set stat player %d kind %d value %d", (int)player, (int)kind, (int)value);
}
s32 sound_play(s32 id, s32 volume, s32, s32, s32) {
    fx_log("play %d volume %d", (int)id, (int)volume);
    return 0;
}
void fxutil_characterFxBoxA(Character* ch, Vec3f* outPosition, float* outWidth, float* outHeight) {
    *outPosition = {ch->posX, ch->posY, ch->posZ};
    *outWidth = pickup_fakes.boxWidth;
    *outHeight = 1.0f;
}
s32 viewzoom_isOff(s32) { return pickup_fakes.zoomOff; }
s32 fade_getAlpha(s32) { return pickup_fakes.fadeAlpha; }
void collision_selectAreaTraced(s32) {}
CollisionNode* collision_findNode(s32, s32) { return nullptr; }

void burst_linesInCone(const BurstLineParams* r, s32 colourChoice, s32 ownerTag, s32 list) {
    fx_log("lines %d+%d at %g %g %g colour %d owner %d list %d", (int)r->countMin, (int)r->countRange, r->origin.x,
           r->origin.y, r->origin.z, (int)colourChoice, (int)ownerTag, (int)list);
}
void burst_particlesFromTemplate(const BurstTemplateParams* b, s32, s32, s32) {
    fx_log("particles %d+%d sprite %d at %g %g %g", (int)b->countMin, (int)b->countRange, (int)b->sprite,
           b->position.x, b->position.y, b->position.z);
}
ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32, u32, u32, s32, s32) {
    fx_log("remains model %d set %d flags %x life %d turned %g", (int)t->modelId, (int)t->handlerSet,
           (unsigned)t->flags, (int)t->life, t->rotation[1]);
    return nullptr;
}
ModelEffect* modelfx_create(const ModelEffectParams* params, s32, s32, u32, float, s32 extraBytes, s32, s32) {
    if (MODELFX_FIXED_SIZE + (u32)extraBytes > sizeof pickup_fakes.effect) return nullptr;
    ModelEffect* e = (ModelEffect*)pickup_fakes.effect;
    memset(e, 0, sizeof pickup_fakes.effect);
    memcpy(&e->p, params, sizeof *params);
    fx_log("model effect %d flags %d hooks %d %d", (int)params->model, (int)params->flags, (int)params->updateHook,
           (int)params->checkHook);
    return e;
}
Splat* splat_spawnUnlessNear(const SplatTemplate* t, s32, const u8*, s32, s32, s32, s32) {
    fx_log("digit sprite %d", (int)t->image);
    if (pickup_fakes.splatCount >= PICKUP_FAKE_SPLATS) return nullptr;
    Splat* s = &pickup_fakes.splats[pickup_fakes.splatCount++];
    memcpy(&s->t, t, sizeof *t);
    return s;
}
