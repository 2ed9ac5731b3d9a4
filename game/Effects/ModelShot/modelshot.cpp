// Model shots: a slow projectile drawn as a model particle that flies straight at a fixed speed and leaves a trail
// of small smoke discs every 70 units of its path, each disc lying across the flight path; and the impact burst
// with its flash of light.

#include "game/Effects/ModelShot/modelshot.h"

#include <cstring>

#include "game/core/math_random.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "port.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/characters/character.h"
#include "game/Effects/fxsprite.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_family.h"
#include "game/objects/quad.h"
#include "game/objects/partmodel.h"
#include "game/objects/weapons/shot.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// Moves shots and lays the discs and burst that go with them. fx_spawnAimedModelParticles gets the
// flight from shot_trace, fills a ModelShotData on the stack and copies it into a model particle's
// extra bytes, where modelshot_fly reads it to move, test for characters, burst and call
// modelshot_layTrail. The cutscene pair keeps a KeyShotData there instead and takes its position
// from a key. Both routes end in trailpuff_spawn, whose TrailDiscData drives trailpuff_update and
// trailpuff_buildVertices. Uncovered distance and time carry over between frames, so disc spacing
// does not depend on frame length.
static const float TRAILPUFF_ALPHA_PER_LIFE = 6.4814816f;  // 175 at life 27
static const float MODELSHOT_SCALE = 0.02f;
static const float MODELSHOT_SURE_IMPACT = 150.0f;  // a trace's hit further than this always bursts
static const float KEYSHOT_DISC_SPACING = 20.0f;
static const s32 MODELSHOT_SOUND_VOLUME = 18000;
static const s32 MODELSHOT_HIT_TYPE = 26;
static const Vec3f modelshot_zero = {0.0f, 0.0f, 0.0f};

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
    // The same formula as in trailpuff_update, so a disc laid late starts at the alpha it would
    // have faded to: life 20 gives 129.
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
    // At three halves pi the sine is -1, so a disc starts at its smallest, baseSize - sizeSwing: 0
    // for a fired shot (8.318 - 8.318), 4.352 for the cutscene's (8.241 - 3.889).
    d->phase = MATH_THREE_HALVES_PI;
    d->phaseRate = phaseRate;
    d->baseSize = baseSize;
    d->sizeSwing = sizeSwing;
}

void modelshot_layTrail(ModelShotData* data, float d, float step, s32 ownerTag, s32 list) {
    data->trailDistance += d;
    data->trailAge += step;
    // The factor is 1/70, so n counts discs owed. With 150 units uncovered n is 2.14: two discs
    // are laid and 10 units stay in trailDistance for the next frame.
    float n = data->trailDistance * 0.014285714f;
    while (n > 1.0f) {
        // The oldest point comes first, with the largest trailAge and so the shortest life. Each
        // pass then takes ageStep off, which matches the real passing times only if the spawner's
        // timePerUnit is the inverse of its speed.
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
    // Drawn in two statements because C++ leaves the evaluation order of call arguments open; this
    // keeps the first draw for the 9 to 12 value and the second for the 70 to 140 value.
    float r1 = math_randomUnit();
    float r2 = math_randomUnit();
    burst_modelParticlesScaled(point, ownerTag, list, 9.0f + 3.0f * r1, 0.5119050f, 70.0f + 70.0f * r2, 0.0f);
    fxutil_flashLightA(point, ownerTag, list);
}

s32 trailpuff_update(FxSprite* sprite) {
    TrailDiscData* d = (TrailDiscData*)sprite->extra;
    // Uses the life before this frame's time is taken off. The function returns 0 as soon as life
    // drops below zero, while a life of exactly zero still returns 1.
    sprite->t.alpha = (u8)(s32)(d->life * TRAILPUFF_ALPHA_PER_LIFE);
    float size = d->baseSize + math_sinf(d->phase) * d->sizeSwing;
    sprite->t.halfWidth = sprite->t.halfHeight = size;
    // At 0.467 radians per time unit a full life of 27 turns the phase by about 12.6, which is two
    // complete swings in size.
    d->phase = math_wrapRadians(d->phase + d->phaseRate * game_frameTime);
    d->life -= game_frameTime;
    return d->life >= 0.0f ? 1 : 0;
}

void* trailpuff_buildVertices(FxSprite* sprite, s32 view) {
    TrailDiscData* d = (TrailDiscData*)sprite->extra;
    // The stored sides serve as the sprite's axes, which holds the disc across the flight path
    // whatever the view.
    return fxsprite_buildVertices(sprite, &d->side1, &d->side2, view);
}

// The fields the shot and the cutscene's variant share.
static void modelshot_template(ModelParticleTemplate* t, const Vec3f* at, u32 flags, u8 motion) {
    // Clearing first matters to both callers: soundWord stays 0, which modelshot_fly takes as no
    // sound, and the cutscene's shot keeps a zero velocity.
    memset(t, 0, sizeof *t);
    t->groundOffset = 1.0f;
    t->bounce = 1.0f;
    t->width = t->height = MODELSHOT_SCALE;
    t->scale[0] = t->scale[1] = t->scale[2] = 1.0f;
    t->position[0] = at->x, t->position[1] = at->y, t->position[2] = at->z;
    memcpy(t->spin, &modelshot_zero, sizeof t->spin);
    t->flags = flags;
    t->modelId = MODELSHOT_MODEL;
    t->alpha = 255;
    t->motionHandler = motion;
    t->fadeStart = 1;
    t->fadeRate = 255;
}

void fx_spawnAimedModelParticles(const Vec3f* start, const Vec3f* direction, void* targetObject,
                                 const Vec3f* targetVector, float speed, float timePerUnit, float maxTime,
                                 u8 copyTarget, const RayHit* givenRecord, Character* owner, u8 traceNow,
                                 u8 impactAtEnd, u8 hitCharacters, u8 testOption, s32 hitType, s8 filter,
                                 s32 soundId, u8 traceOption, s32 ownerTag, s32 list) {
    ModelShotData d;
    memset(&d, 0, sizeof d);
    d.flags = (u8)((impactAtEnd ? MODELSHOT_IMPACT : 0) | (hitCharacters ? MODELSHOT_HIT_CHARACTERS : 0) |
                   (testOption ? MODELSHOT_TEST_OPTION : 0));
    Vec3f target = {0.0f, 0.0f, 0.0f}, dir = {0.0f, 0.0f, 0.0f};
    if (copyTarget && targetVector != nullptr) target = *targetVector;

    // The aim: from the target object along the target vector, or along the
    // given direction.
    const Vec3f* aimOrigin = nullptr;
    // With copyTarget the target vector is passed on at its own length; without it the vector is
    // normalised, and a failure there abandons the shot. In the direction branch aimOrigin stays
    // null and the target vector is handed over only with copyTarget.
    const Vec3f* aim = nullptr;
    const Vec3f* along = nullptr;
    if (targetObject != nullptr && targetVector != nullptr) {
        if (!copyTarget && !vec_normalize(targetVector, &target, nullptr, nullptr)) return;
        aimOrigin = (const Vec3f*)targetObject;
        aim = &target;
    } else {
        if (direction == nullptr || !vec_normalize(direction, &dir, nullptr, nullptr)) return;
        along = &dir;
        if (copyTarget && targetVector != nullptr) aim = &target;
    }
    if (!shot_trace(givenRecord, &d.shot, start, along, timePerUnit, maxTime, &d.timeLeft, traceNow, aimOrigin, aim,
                    &d.flags, MODELSHOT_IMPACT, owner, filter, hitCharacters, testOption, 0, traceOption))
        return;
    // d was zeroed, so the direction, distance and timeLeft hold real values only from here on,
    // after the trace has succeeded.
    const Vec3f& flight = d.shot.direction;
    if (!vec_perpendicularBasis(&flight, &d.side1, &d.side2)) return;

    // Added on top of the caller's impactAtEnd: a longer trace bursts even when the caller did not
    // ask for it, while at 150 or less the caller's choice stands.
    if (d.shot.distance > MODELSHOT_SURE_IMPACT) d.flags |= MODELSHOT_IMPACT;
    d.hitType = hitType;
    d.speed = speed;
    // With a timePerUnit of 0.05 one disc spacing takes 3.5 time units.
    d.ageStep = (float)MODELSHOT_DISC_SPACING * timePerUnit;
    // The first disc belongs at the muzzle, but is laid only once the shot has covered more than
    // 70 units.
    d.nextDisc = *start;
    d.discStep = {flight.x * MODELSHOT_DISC_SPACING, flight.y * MODELSHOT_DISC_SPACING,
                  flight.z * MODELSHOT_DISC_SPACING};
    d.filter = filter;

    ModelParticleTemplate t;
    // PARTMODEL_LIFE_TIMER is left out here, unlike in the cutscene's shot: the length of the
    // flight is kept in timeLeft and modelshot_fly reports its end.
    modelshot_template(&t, start, PARTMODEL_HANDLER_SET | PARTMODEL_MOVE, MODELSHOT_FLY);
    if (soundId != 0)
        t.soundWord = (u32)sound_playAt(soundId, MODELSHOT_SOUND_VOLUME, -500, 0, -1, (s16)(s32)start->x,
                                          (s16)(s32)start->y, (s16)(s32)start->z, 1000, 2000);
    float yaw, pitch;
    vec_toYawPitchDegrees(&flight, &yaw, &pitch);
    t.rotation[0] = pitch;
    t.rotation[1] = yaw;
    // Must use the same speed as d.speed, since modelshot_fly moves the model by this velocity but
    // measures its ray and trail by step * speed.
    t.velocity[0] = flight.x * speed, t.velocity[1] = flight.y * speed, t.velocity[2] = flight.z * speed;
    t.life = 300;
    t.lightOwner = owner;
    t.lightOwnerId = owner != nullptr ? owner->id : 0;
    ModelParticle* p = partmodel_spawnFromTemplate(&t, 0, 0, nullptr, MODELSHOT_EXTRA_BYTES, ownerTag, list);
    // d is local, so the particle needs its own copy; ModelShotData must stay within
    // MODELSHOT_EXTRA_BYTES, which it fills exactly at 180.
    if (p != nullptr) memcpy(p->extra, &d, sizeof d);
}

static void modelshot_advance(ModelParticle* p, float step) {
    for (s32 k = 0; k < 3; k++) p->t.position[k] += step * p->t.velocity[k];
}

s32 modelshot_fly(ModelParticle* p) {
    ModelShotData* d = (ModelShotData*)p->extra;
    const float dt = game_frameTime;
    // The last step is cut to the time left so that the shot stops at the end of its path. With
    // 0.4 left, a frame of 1 and a speed of 60 it moves 24 units, not 60.
    const float step = d->timeLeft < dt ? d->timeLeft : dt;
    float* at = p->t.position;
    if (p->t.soundWord != 0)
        sound_setPanFromPosition((s32)p->t.soundWord, (s16)(s32)at[0], (s16)(s32)at[1], (s16)(s32)at[2]);
    const float distance = step * d->speed;
    const s32 ownerTag = p->head.ownerTag, list = p->head.list;
    s32 result;
    RayHit hit;
    // The ray covers just this frame's stretch, starting from the position before the move. A miss
    // or a world hit goes to the other branch, where timeLeft alone decides the end.
    if ((d->flags & MODELSHOT_HIT_CHARACTERS) &&
        character_raycast(p->t.lightOwner, &hit, 1, 0, at[0], at[1], at[2], d->shot.direction.x,
                          d->shot.direction.y, d->shot.direction.z, distance, (d->flags & MODELSHOT_TEST_OPTION) ? 0 : 1,
                          d->filter, 0, 0) > RAYHIT_WORLD) {
        fxutil_weaponHitCharacter(hit.character, p->t.lightOwner, &hit.point, &hit.second, &hit, MODELSHOT_HIT_TYPE,
                                  &d->shot.direction, ownerTag, list);
        if (d->flags & MODELSHOT_IMPACT) modelshot_impact(&hit.point, ownerTag, list);
        // The whole step is taken even if the hit lies nearer, so the position agrees with the
        // distance given to modelshot_layTrail below.
        modelshot_advance(p, step);
        result = 0;
    } else {
        d->timeLeft -= dt;
        modelshot_advance(p, step);
        result = d->timeLeft > 0.0f ? 1 : 0;
        if (result == 0 && (d->flags & MODELSHOT_IMPACT)) {
            // at points into the particle, so after the advance it already holds the end of the
            // flight.
            const Vec3f end = {at[0], at[1], at[2]};
            modelshot_impact(&end, ownerTag, list);
        }
    }
    // Runs after both branches, so the stretch flown in the final frame gets its discs too.
    modelshot_layTrail(d, distance, step, ownerTag, list);
    return result;
}

ModelParticle* modelshot_spawnForCutscene(float* key, s32 duration, s32 ownerTag, s32 list) {
    const Vec3f at = {key[0], key[1], key[2]};
    ModelParticleTemplate t;
    modelshot_template(&t, &at, PARTMODEL_LIFE_TIMER | PARTMODEL_HANDLER_SET | PARTMODEL_LIT, MODELSHOT_FOLLOW_KEY);
    memcpy(t.rotation, key + 3, sizeof t.rotation);
    // The duration is narrowed to 16 bits, so it must not exceed 32767 ticks.
    t.life = (s16)duration;
    ModelParticle* p = partmodel_spawnFromTemplate(&t, 3, 255, nullptr, MODELSHOT_EXTRA_BYTES, ownerTag, list);
    if (p == nullptr) return nullptr;
    KeyShotData* d = (KeyShotData*)p->extra;
    // Only the pointer is kept and modelshot_followKey reads through it every frame, so the key
    // must outlive the particle.
    d->key = key;
    d->lastPoint = at;
    d->age = 0.0f;
    return p;
}

s32 modelshot_followKey(ModelParticle* p) {
    KeyShotData* d = (KeyShotData*)p->extra;
    const float* key = d->key;
    memcpy(p->t.position, key, sizeof p->t.position);
    memcpy(p->t.rotation, key + 3, sizeof p->t.rotation);
    const Vec3f delta = {key[0] - d->lastPoint.x, key[1] - d->lastPoint.y, key[2] - d->lastPoint.z};
    // Counted even when the key stands still, since age is the time since lastPoint was passed.
    d->age += game_frameTime;
    Vec3f unit;
    float length;
    if (!vec_normalize(&delta, &unit, &length, nullptr)) return 1;
    float n = length * 0.05f;
    // lastPoint is left alone here, so short moves add up over frames until more than 20 units
    // separate it from the key.
    if (n <= 1.0f) return 1;
    // Spreads the elapsed time evenly over the gap. For 50 units and age 5, n is 2.5 and the step
    // 2: discs get lives of 22 and 24, and lastPoint ends 40 units along with age 1.
    const float ageStep = d->age / n;
    Vec3f side1, side2;
    // The gap is longer than 20 units by now, so delta has a usable direction.
    vec_perpendicularBasis(&delta, &side1, &side2);
    do {
        trailpuff_spawn(&d->lastPoint, &side1, &side2, 27.0f - d->age, 0.463f, 8.241f, 3.889f, p->head.ownerTag,
                        p->head.list);
        n -= 1.0f;
        d->lastPoint.x += KEYSHOT_DISC_SPACING * unit.x;
        d->lastPoint.y += KEYSHOT_DISC_SPACING * unit.y;
        d->lastPoint.z += KEYSHOT_DISC_SPACING * unit.z;
        d->age -= ageStep;
    } while (n > 1.0f);
    // Each path returns 1; the end comes from the life timer asked for at the spawn.
    return 1;
}
