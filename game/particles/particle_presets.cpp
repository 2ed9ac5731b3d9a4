// Preset particle-system bursts of a material.
#include "game/particles/particle_presets.h"

#include <cstring>

#include "game/Effects/Ribbon/ribbon.h"
#include "game/objects/burst_family.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/particles/particle_marks.h"
#include "port_calltrace.h"

// Launches ribbon particle systems in a material's look and leaves that material's marks where
// they land. particle_spawnSystemPreset fills a system template and a ribbon block, then stores
// the mark scales and the material behind that block. The two landing hooks read this record back
// and pass it, with the ribbon's current alpha and width, to the mark spawners. The shower
// functions copy a constant parameter set, fill in the point and the material, and let the burst
// functions throw systems and then sprite drops in a cone.
enum : s32 {
    PRESET_TIMER_EXTRA = 16,
    PRESET_FLAGS = 0x35,           // timed, extra handler run, draw word valid, bit 0x4
    PRESET_RIBBON_FLAGS = 0x48,
    PRESET_BURST_FLAG = 0x20,
    PRESET_RETAIN_FLAG = 0x80,
    PRESET_MARK_FLAGS = 0x03,      // ground test
    PRESET_LAND_HOOK = 7,
    PRESET_SPLASH_HOOK = 4,
    PRESET_SHRINK_STEP = 4,
    PRESET_MARK_LIFE = 100,
};

static const RibbonRenderBlock preset_renderBlock = {0, 0x00220005, 0x00050600, 3, 70, {0, 0, 0}, 128, 32, 0, 0, {0, 0}};

void* particle_spawnSystemPreset(const Vec3f* point, const Vec3f* velocity, s32 timer, s32 alpha, float firstFloat,
                                 float size, float markScale, float splashScale, s32 elementCount, s32 marks,
                                 s32 secondOption, s32 n, void* extraRecord, s32 first16, s32 second16, s32 drawWord,
                                 s32 ownerTag, s32 list) {
    // A number outside the table, negative ones included, takes its flags and texture from row 0.
    const ParticleMaterial* m = &particle_materials[(u32)n < PARTICLE_MATERIALS ? n : 0];
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = *point;
    // The system runs 16 ticks longer than the caller asks: a timer of 40 becomes 56.
    t.timer = (s16)(timer + PRESET_TIMER_EXTRA);
    t.flags = PRESET_FLAGS;
    t.extraIndex = -1;
    t.capacity = (u8)elementCount;
    t.lightingWord = (u32)drawWord;
    RibbonParams p;
    memset(&p, 0, sizeof p);
    p.halfWidth = size;
    // The vertical part of the velocity goes into startSpeed, while x and z have fields of their
    // own.
    p.xSpeed = velocity->x, p.startSpeed = velocity->y, p.zSpeed = velocity->z;
    p.gravity = firstFloat;
    const float floor = -10000.0f;
    // Copies the float's four bytes as they are, with no conversion to the field's own type.
    memcpy(p.unread20, &floor, 4);
    // The bits are independent of one another: a material with both burst and retain flags that
    // also leaves marks gets 0x48 | 0x20 | 0x80 | 0x03 = 0xEB.
    p.flags = (u8)(PRESET_RIBBON_FLAGS | (m->burstFlag ? PRESET_BURST_FLAG : 0) | (m->retain ? PRESET_RETAIN_FLAG : 0) |
                   (marks ? PRESET_MARK_FLAGS : 0));
    p.texture = m->burstParameter;
    p.brightness = 255;
    p.alpha = (u8)alpha;
    p.fadeStart = (s16)first16;
    p.fadeRate = (u16)second16;
    // Works on a copy because the second option changes primMode, and the constant block is shared
    // by all presets.
    RibbonRenderBlock render = preset_renderBlock;
    if (secondOption) render.primMode = 0x0C;  // the half-word 0x0C00: primitive mode 12, environment mode 0
    // The landing hooks and the ground-test bits in the ribbon flags both follow marks, so a
    // system without marks gets neither. PRESET_SYSTEM_EXTRA reserves the bytes filled in below.
    ParticleSystem* s = psys_createWithParams(&t, &p, PRESET_SYSTEM_EXTRA, 1, 0, 0, marks ? PRESET_LAND_HOOK : 0,
                                              marks ? PRESET_SPLASH_HOOK : 0, 0, secondOption ? 2 : 0,
                                              secondOption ? 255u : 0u, &render, extraRecord, ownerTag, list);
    if (s == nullptr) return nullptr;
    // The record begins right after the ribbon block, and both landing hooks look for it at this
    // same offset.
    PresetSystemExtra* e = (PresetSystemExtra*)(s->extra + RIBBON_PARAMS_SIZE);
    memset(e, 0, sizeof *e);
    e->markScale = markScale;
    e->splashScale = splashScale;
    e->material = (u8)n;
    return s;
}

// Takes x and z from the ribbon's tail element and the height from the ground that was found,
// raised by 2 so that the mark sits just above the surface.
static Vec3f preset_landingPoint(ParticleSystem* s, float height) {
    const RibbonElement* o = ribbon_element(s, s->tail);
    return {o->x, height + 2.0f, o->z};
}

s32 particle_systemLandMark(ParticleSystem* s, const GroundHit* ground, float, float, float, float height) {
    RibbonParams* p = ribbon_params(s);
    const PresetSystemExtra* e = (const PresetSystemExtra*)(s->extra + RIBBON_PARAMS_SIZE);
    Vec3f at = preset_landingPoint(s, height);
    // An odd draw lays a quad on the triangle, an even one sets up an upright sprite. The factors
    // differ because the two use size differently: a halfWidth of 10 with a markScale of 0.5 gives
    // a quad of 15 or a sprite of 5.5.
    if (port_traced_random_next() & 1)
        particle_spawnQuadSprite(e->material, p->alpha, ground->tri, &at, p->halfWidth * 3.0f * e->markScale,
                                 PRESET_MARK_LIFE, 0, 1, 0, s->head.ownerTag, s->head.list);
    else
        particle_spawnFxSprite(e->material, p->alpha, &at, 1, p->halfWidth * 1.1f * e->markScale, s->head.ownerTag,
                               s->head.list);
    // Set after either kind of mark, so the ribbon moves on to the same step whichever was drawn.
    p->motionStep = PRESET_SHRINK_STEP;
    return 1;
}

s32 particle_systemLandSplash(ParticleSystem* s, const GroundHit* ground, float, float, float, float height) {
    RibbonParams* p = ribbon_params(s);
    const PresetSystemExtra* e = (const PresetSystemExtra*)(s->extra + RIBBON_PARAMS_SIZE);
    Vec3f at = preset_landingPoint(s, height);
    // With a halfWidth of 10 and a splashScale of 0.5 the splash gets 55, which
    // particle_spawnGroundSplash turns into a quad of 27.5 and, for most materials, a puddle of
    // 0.0165.
    particle_spawnGroundSplash(e->material, p->alpha, ground->tri, &at, p->halfWidth * 11.0f * e->splashScale,
                               s->head.ownerTag, s->head.list);
    p->motionStep = PRESET_SHRINK_STEP;
    return 1;
}

// The fixed showers: an upward cone of preset systems, then one of sprite
// drops, of the material.
struct PresetShower {
    BurstCone systemCone;
    BurstPresetParams systems;
    BurstCone spriteCone;
    BurstSpriteParams sprites;
};

// Positions are zero here because the functions below fill them in on a copy. Entry 0 serves
// preset A and the cutscene burst, entry 1 serves preset B.
static const PresetShower preset_showers[2] = {
    {{0, 255, -63, 45},
     {{0, 0, 0}, 5.08f, 3.02f, 0.807f, 0.701f, 18.0f, 11.8f, 6, 4, 3, 2, 40, 20, 155, 100, 0, {0, 0, 0}, 0.5f, 16, 15, 0},
     {0, 255, -60, 50},
     {{0, 0, 0}, 4, 4, 6.0f, 8.0f, 30, 30, -0.657f, 0.157f, 155, 100, {0, 0}, 2.0f, 2.0f, 0, {0, 0, 0}, 0.3f, 0,
      {0, 0, 0}, 0.0f}},
    {{0, 255, -63, 30},
     {{0, 0, 0}, 1.98f, 2.01f, 0.202f, 0.646f, 4.0f, 9.0f, 3, 3, 3, 3, 20, 30, 155, 100, 0, {0, 0, 0}, 0.5f, 16, 15, 0},
     {0, 255, -50, 40},
     {{0, 0, 0}, 2, 3, 4.0f, 5.0f, 20, 20, -0.5f, 0.1f, 155, 100, {0, 0}, 1.5f, 1.0f, 0, {0, 0, 0}, 0.2f, 0,
      {0, 0, 0}, 0.0f}},
};

static void preset_shower(const PresetShower* shower, const Vec3f* point, const GroundHit* ground, s32 n, s32 ownerTag,
                          s32 list) {
    // The table is constant and shared, so the point and the material go into a local copy, and
    // they have to be set before the burst call reads it.
    BurstPresetParams systems = shower->systems;
    systems.position = *point;
    systems.preset = (u8)n;
    burst_systemPresetsInCone(&shower->systemCone, &systems, ground, ownerTag, list);
    BurstSpriteParams sprites = shower->sprites;
    sprites.position = *point;
    sprites.picker = (u8)n;
    burst_spriteParticlesInCone(&shower->spriteCone, &sprites, ground, ownerTag, list);
}

void particle_emitPresetA(const Vec3f* point, const GroundHit* ground, s32 n, s32 ownerTag, s32 list) {
    preset_shower(&preset_showers[0], point, ground, n, ownerTag, list);
}

void particle_emitPresetB(const Vec3f* point, const GroundHit* ground, s32 n, s32 ownerTag, s32 list) {
    preset_shower(&preset_showers[1], point, ground, n, ownerTag, list);
}

void particle_spawnCutsceneBurst(const Vec3f* position, s32 count, s32 n, s32 ownerTag, s32 list) {
    // Borrows just the systems half of shower 0, so no sprite drops follow. The caller's count
    // replaces the minimum, and a range of 0 removes the random part. No ground hit is passed on.
    BurstPresetParams systems = preset_showers[0].systems;
    systems.position = *position;
    systems.countMin = (s16)count;
    systems.countRange = 0;
    systems.preset = (u8)n;
    burst_systemPresetsInCone(&preset_showers[0].systemCone, &systems, nullptr, ownerTag, list);
}

// The cutscene's particle effect at one of a character's joint points: the
// fixed offsets, the offset table and the effect it starts are not known.
void particle_atJointPoint(Character*, s32, float, s32) { port_left_out("particle_atJointPoint"); }
