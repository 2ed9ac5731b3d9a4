#include "game/Effects/ModelShot/modelshot.h"

#include <cstring>

#include "game/Effects/effects_pending_effectkinds.h"
#include "game/Effects/fxsprite.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/objects/objects_pending_effectkinds.h"
#include "port_calltrace.h"

static const float TRAILPUFF_ALPHA_PER_LIFE = 6.4814816f;  // 175 at life 27
static const float TRAILPUFF_START_PHASE = 4.712389f;      // 3 pi / 2: size 0

// One disc across the flight path: an effect sprite of the sorted kind with
// its own size swing and fade.
static void trailpuff_spawn(const Vec3f* at, const Vec3f* side1, const Vec3f* side2, float life, float phaseRate,
                            float baseSize, float sizeSwing, s32 ownerTag, s32 list) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = TRAILPUFF_IMAGE;
    t.renderPreset = 0x04;
    t.combinePreset = 0x44;
    t.life = 10;
    memset(t.colour, 255, 4);
    t.position = *at;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = 0x00CC0008;
    t.alpha = (u8)(s32)(life * TRAILPUFF_ALPHA_PER_LIFE);
    t.brightness = 255;
    t.envMode = 6;
    t.viewMask[0] = 255;
    FxSprite* s = fxsprite_create(&t, nullptr, TRAILPUFF_UPDATE, 0, 0, TRAILPUFF_BUILDER, 0, 0, 0,
                                  sizeof(TrailDiscData), ownerTag, list);
    if (s == nullptr) return;
    TrailDiscData* d = (TrailDiscData*)s->extra;
    d->side1 = *side1;
    d->side2 = *side2;
    d->life = life;
    d->phase = TRAILPUFF_START_PHASE;
    d->phaseRate = phaseRate;
    d->baseSize = baseSize;
    d->sizeSwing = sizeSwing;
}

void modelshot_layTrail(ModelShotData* data, float d, float step, s32 ownerTag, s32 list) {
    data->trailDistance += d;
    data->trailAge += step;
    float n = data->trailDistance * 0.014285714f;
    while (n > 1.0f) {
        trailpuff_spawn(&data->nextDisc, &data->side1, &data->side2, 27.0f - data->trailAge, 0.467f, 8.318f, 8.318f,
                        ownerTag, list);
        n -= 1.0f;
        data->trailDistance -= (float)MODELSHOT_DISC_SPACING;
        data->trailAge -= data->ageStep;
        data->nextDisc.x += data->discStep.x;
        data->nextDisc.y += data->discStep.y;
        data->nextDisc.z += data->discStep.z;
    }
}

void modelshot_impact(const Vec3f* point, s32 ownerTag, s32 list) {
    float r1 = port_traced_random_float();
    float r2 = port_traced_random_float();
    burst_modelParticlesScaled(point, ownerTag, list, 9.0f + 3.0f * r1, 0.5119050f, 70.0f + 70.0f * r2, 0.0f);
    fxutil_flashLightA(point, ownerTag, list);
}

s32 trailpuff_update(FxSprite* sprite) {
    TrailDiscData* d = (TrailDiscData*)sprite->extra;
    sprite->t.alpha = (u8)(s32)(d->life * TRAILPUFF_ALPHA_PER_LIFE);
    float size = d->baseSize + math_sinf(d->phase) * d->sizeSwing;
    sprite->t.halfWidth = sprite->t.halfHeight = size;
    d->phase = math_wrapRadians(d->phase + d->phaseRate * game_frameTime);
    d->life -= game_frameTime;
    return d->life >= 0.0f ? 1 : 0;
}

void* trailpuff_buildVertices(FxSprite* sprite, s32 view) {
    TrailDiscData* d = (TrailDiscData*)sprite->extra;
    return fxsprite_buildVertices(sprite, &d->side1, &d->side2, view);
}
