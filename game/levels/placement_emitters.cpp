// The six emitter functions of the emitter placements, by value A. Each one
// turns the placement's volume and its rate into a count of whole objects,
// places each at a random point of the middle half of the volume's height
// with its drift values, and fills the spawn record of its kind of object
// with its own random appearance. The objects bob about their height with
// the shared bobbing handlers: model-particle motion 14, sprite-particle
// behaviour hook 23 and effect-sprite update 35. Every random value is the
// level modules' (effect_randomFraction, effect_randomProduct), drawn in the
// order listed.
#include "game/core/math_trig.h"
#include "game/levels/placement_emitters.h"

#include <cmath>
#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/placement_geometry.h"
#include "game/levels/effect_presets.h"
#include "game/objects/partmodel.h"
#include "game/particles/particle.h"

namespace {

const s32 OWNER = EFFECT_OWNER_LEVEL;
const s32 LIST = EFFECT_LIST;
const float FACTOR = 2e-6f;
const float FACTOR_SMALL = 2e-7f;  // the effect sprites and the single model

enum : s32 {
    MODEL_SINGLE = 83,
    MODEL_SMALL_MIXB = 57,      // drawn at 0.35 of its size
    MODEL_MOTION_BOB = 14,      // partmodel_motionBob
    PARTICLE_HOOK_BOB = 23,     // particle_behaviourBob
    FXSPRITE_UPDATE_BOB = 35,   // fxsprite_updateBob
    SPRITE_FIRST = 50,
    FXSPRITE_RENDER_PRESET = 3,
    FXSPRITE_COMBINE_PRESET = 34,
    FXSPRITE_ENV_MODE = 7,
    PARTICLE_TYPE = 0,
};

// The sprite particles' render state: as the game's other drifting sprite
// particles draw (shaded, depth-tested, no fog or culling).
const u32 PARTICLE_GEOMETRY_SET = 0x200005;
const u32 PARTICLE_GEOMETRY_CLEAR = 0x9F0600;
const u16 PARTICLE_RENDER_PRESET = 0x5310;
const u32 PARTICLE_FLIP_EVEN = 0x40;  // the smaller sprite particles
const u32 PARTICLE_FLIP_ODD = 0x58;

const u8 modelMixIds[9] = {72, 73, 74, 75, 76, 78, 79, 80, 81};
const u8 modelMixBIds[14] = {118, 119, 120, 121, 83, 62, 61, 57, 2, 3, 78, 79, 80, 81};


// The point, height and drift values of one object.
void emitter_place(const Placement* p, Vec3f* at, EmitterDrift* d) {
    float x, z, top, base;
    placement_randomSpawnPoint(p, &x, &z, &top, &base);
    const float span = top - base;
    const float y = base + 0.25f * span + effect_randomFraction() * 0.5f * span;
    memset(d, 0, sizeof *d);
    d->centre = y;
    const float room = top - y < y - base ? top - y : y - base;
    d->amplitude = (0.25f + 0.75f * effect_randomFraction()) * room;
    d->phase = effect_randomFraction() * MATH_TWO_PI;
    d->speed = 0.005f + 0.013f * effect_randomFraction();
    collision_selectAreaTraced(0);
    d->node = collision_findNode((s32)x, (s32)z);
    *at = {x, y, z};
}

typedef void (*EmitterSpawnFn)(const Vec3f& at, EmitterDrift* d);

void emitter_run(const Placement* p, float rate, float factor, EmitterSpawnFn spawn) {
    const u32 count = emitter_spawnCount(placement_volume(p) * rate * factor);
    for (u32 i = 0; i < count; i++) {
        Vec3f at;
        EmitterDrift d;
        emitter_place(p, &at, &d);
        spawn(at, &d);
    }
}

// A model particle of the id at the point, turned at random, bobbing and
// spinning about its x and z axes (motion 14 reads phase, centre and speed
// from its velocity and the amplitude from its gravity) for the emitter's
// life. A refused spawn is not retried.
void emitter_spawnModel(const Vec3f& at, EmitterDrift* d, s32 model, float scale) {
    ModelParticleTemplate t = {};
    t.width = t.height = scale;
    for (float& r : t.rotation) r = effect_randomFraction() * 360.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = at.x, t.position[1] = at.y, t.position[2] = at.z;
    t.velocity[0] = d->phase, t.velocity[1] = d->centre, t.velocity[2] = d->speed;
    t.gravity = d->amplitude;
    d->spinX = t.spin[0] = effect_randomFraction() * 1.6f;
    d->spinZ = t.spin[2] = effect_randomFraction() * 1.6f;
    t.flags = PARTMODEL_LIFE_TIMER;
    t.life = EMITTER_LIFE;
    t.modelId = (u16)model;
    t.alpha = 255;
    t.motionHandler = MODEL_MOTION_BOB;
    t.drawHook = -1;
    ModelParticle* m = partmodel_spawn(&t, 0, 0, sizeof *d, OWNER, LIST);
    if (m != nullptr) memcpy(m->extra, d, sizeof *d);
}

// The common part of the two sprite-particle emitters: behaviour hook 23
// bobs the particle from its velocity (phase, centre, speed) and gravity
// (amplitude) fields, so it neither moves by them nor falls.
ParticleTemplate emitter_spriteTemplate(const Vec3f& at, const EmitterDrift* d) {
    ParticleTemplate t = {};
    t.geometrySet = PARTICLE_GEOMETRY_SET;
    t.geometryClear = PARTICLE_GEOMETRY_CLEAR;
    t.renderPreset = PARTICLE_RENDER_PRESET;
    t.life = EMITTER_LIFE;
    memset(t.colour1, 255, sizeof t.colour1);
    memset(t.colour2, 255, sizeof t.colour2);
    t.alpha = 255;
    t.brightness = 255;
    t.position = at;
    t.velocity = {d->phase, d->centre, d->speed};
    t.gravity = d->amplitude;
    t.flags = PARTICLE_AGES;
    t.behaviourHook = PARTICLE_HOOK_BOB;
    t.deathHook = t.preDrawHook = -1;
    return t;
}

// The 28 extra bytes are the size wobble of hook 23: the base size, two
// rates and two amplitudes (angles 0, wobble on).
void emitter_spawnParticle(const ParticleTemplate* t, const ParticleDropData* wobble) {
    Particle* p = particle_spawnFromTemplate(t, PARTICLE_TYPE, nullptr, sizeof *wobble, OWNER, LIST);
    if (p != nullptr) memcpy(p->data, wobble, sizeof *wobble);
}

void spawnModelMix(const Vec3f& at, EmitterDrift* d) {
    const s32 model = modelMixIds[effect_randomProduct() % 9];
    const bool small = model == 72 || model == 75 || model >= 78;
    emitter_spawnModel(at, d, model, (small ? 0.5f : 1.0f) + 0.25f * effect_randomFraction());
}

void spawnModelSingle(const Vec3f& at, EmitterDrift* d) {
    emitter_spawnModel(at, d, MODEL_SINGLE, 1.0f + 0.25f * effect_randomFraction());
}

void spawnModelMixB(const Vec3f& at, EmitterDrift* d) {
    const s32 model = modelMixBIds[effect_randomProduct() % 14];
    float scale = 0.5f + 0.25f * effect_randomFraction();
    if (model == MODEL_SMALL_MIXB) scale *= 0.35f;
    emitter_spawnModel(at, d, model, scale);
}

void spawnSpriteParticle(const Vec3f& at, EmitterDrift* d) {
    ParticleTemplate t = emitter_spriteTemplate(at, d);
    ParticleDropData w = {};
    float s = 50.0f + 350.0f * effect_randomFraction();
    if ((effect_randomProduct() & 1) == 0) {
        s *= 0.7f;
        t.flags |= PARTICLE_FLIP_EVEN;
    } else {
        t.flags |= PARTICLE_FLIP_ODD;
    }
    t.sprite = (u8)(SPRITE_FIRST + effect_randomProduct() % 101);
    w.rate[0] = (s8)(2 + (effect_randomProduct() & 3));
    w.rate[1] = (s8)(2 + (effect_randomProduct() & 3));
    w.amplitude[0] = (0.2f + 0.25f * effect_randomFraction()) * s;
    w.amplitude[1] = (0.2f + 0.25f * effect_randomFraction()) * s;
    t.flags |= effect_randomProduct() & (PARTICLE_MIRROR_X | PARTICLE_MIRROR_Y);
    t.sizeX = t.sizeY = w.baseSize = s;
    emitter_spawnParticle(&t, &w);
}

void spawnSpriteLarge(const Vec3f& at, EmitterDrift* d) {
    ParticleTemplate t = emitter_spriteTemplate(at, d);
    ParticleDropData w = {};
    const float s = 200.0f + 600.0f * effect_randomFraction();
    t.sprite = (u8)(SPRITE_FIRST + effect_randomProduct() % 71);
    w.rate[0] = (s8)(effect_randomProduct() % 3);
    w.rate[1] = (s8)(effect_randomProduct() % 3);
    w.amplitude[0] = (0.3f + 0.15f * effect_randomFraction()) * s;
    w.amplitude[1] = (0.3f + 0.15f * effect_randomFraction()) * s;
    t.flags |= effect_randomProduct() & (PARTICLE_MIRROR_X | PARTICLE_MIRROR_Y);
    t.alpha = (u8)(80 + effect_randomProduct() % 56);
    t.brightness = (u8)((s32)(effect_randomProduct() % 46) - 76);
    t.sizeX = t.sizeY = w.baseSize = s;
    emitter_spawnParticle(&t, &w);
}

// An untextured effect sprite (no sprite is named for it) with white
// corners; its two random factors are the turn rates of update 35.
void spawnFxSprite(const Vec3f& at, EmitterDrift* d) {
    FxSpriteTemplate t = {};
    t.spriteId = FXSPRITE_NO_SPRITE;
    t.renderPreset = FXSPRITE_RENDER_PRESET;
    t.combinePreset = FXSPRITE_COMBINE_PRESET;
    t.life = EMITTER_LIFE;
    memset(t.colour, 255, sizeof t.colour);
    t.halfWidth = t.halfHeight = 10.0f + 12.0f * effect_randomFraction();
    t.position = at;
    t.rotation.x = effect_randomFraction() * 360.0f;
    t.rotation.y = effect_randomFraction() * 360.0f;
    t.rotation.z = effect_randomFraction() * 360.0f;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = FXSPRITE_TIMED;
    d->spinX = effect_randomFraction();
    d->spinZ = effect_randomFraction();
    t.alpha = (u8)(100 + effect_randomProduct() % 156);
    t.brightness = 255;
    t.envMode = FXSPRITE_ENV_MODE;
    FxSprite* s = fxsprite_create(&t, nullptr, FXSPRITE_UPDATE_BOB, 0, 0, 0, 0, 0, 0, sizeof *d, OWNER, LIST);
    if (s != nullptr) memcpy(s->extra, d, sizeof *d);
}

}  // namespace

u32 emitter_spawnCount(float amount) {
    // In float steps an amount of 2^24 or more would never fall to 1.0.
    if (!(amount > 1.0f)) return 0;
    if (amount >= (float)EMITTER_MAX_SPAWNS + 1.0f) return EMITTER_MAX_SPAWNS;
    return (u32)ceilf(amount) - 1;
}

void emitter_modelMix(Placement* p, float rate) { emitter_run(p, rate, FACTOR, spawnModelMix); }
void emitter_spriteParticles(Placement* p, float rate) { emitter_run(p, rate, FACTOR, spawnSpriteParticle); }
void emitter_fxSprites(Placement* p, float rate) { emitter_run(p, rate, FACTOR_SMALL, spawnFxSprite); }
void emitter_modelSingle(Placement* p, float rate) { emitter_run(p, rate, FACTOR_SMALL, spawnModelSingle); }
void emitter_modelMixB(Placement* p, float rate) { emitter_run(p, rate, FACTOR, spawnModelMixB); }
void emitter_spriteLarge(Placement* p, float rate) { emitter_run(p, rate, FACTOR, spawnSpriteLarge); }

const PlacementEmitterFn placementEmitterTable[PLACEMENT_EMITTERS] = {
    emitter_modelMix, emitter_spriteParticles, emitter_fxSprites,
    emitter_modelSingle, emitter_modelMixB, emitter_spriteLarge,
};
