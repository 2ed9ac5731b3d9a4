// The blood drips of a hit character (see blood_bursts.h).
#include "game/Effects/Blood/blood_bursts.h"

#include <cstring>

#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/objects/burst_model.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

// Throws a burst of blood drips, each a particle with its own random direction, speed, size and
// life. blood_characterSpray fills a parameter record with fixed ranges, burst_bloodDripsInCone
// draws one set of values per drip from it, and blood_dripParticle turns each set into a particle
// template and spawns it. The record holds only pointers to the origin and the ground attachment,
// so both must stay valid until the burst returns.
enum : u32 {
    DRIP_FLAGS = 0x80C206,
    DRIP_GEOMETRY_SET = 0x200005,
};

enum : s32 {
    DRIP_RENDER_PRESET = 0x5103,
    DRIP_SPRITE = 108,
    DRIP_UNTIMED_LIFE = 300,
    DRIP_HOOK_SLOW_FALL = 29,
    DRIP_HOOK_FALL = 10,
};

// The colour word 0xFF60B2E2, bytes in memory order.
static const u8 DRIP_COLOUR[4] = {0xFF, 0x60, 0xB2, 0xE2};
static const float DRIP_DAMPING = 0.703f;

// Returns null when no particle could be spawned; the burst ignores that and goes on with the next
// drip.
Particle* blood_dripParticle(const Vec3f* position, const Vec3f* velocity, s32 alpha, s32 life, float gravity,
                             float extraValue, float size, s32 slowFall, const GroundHit* attachment, s32 ownerTag,
                             s32 list) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    u32 flags = DRIP_FLAGS;
    // Without this flag an untimed drip doesn't age, although its template still carries a life of
    // 300.
    if (life != BLOOD_DRIP_UNTIMED) flags |= PARTICLE_AGES;
    // Two separate draws, so the one sprite image appears in four orientations with equal chance.
    if (port_traced_random_next() & 1) flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) flags |= PARTICLE_MIRROR_Y;
    t.geometrySet = DRIP_GEOMETRY_SET;
    t.renderPreset = DRIP_RENDER_PRESET;
    t.life = (s16)(life == BLOOD_DRIP_UNTIMED ? DRIP_UNTIMED_LIFE : life);
    memcpy(t.colour1, DRIP_COLOUR, sizeof t.colour1);
    t.alpha = (u8)alpha;
    t.sprite = DRIP_SPRITE;
    t.fadeStart = 20;
    t.fadeRate = 12;
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.sizeX = t.sizeY = size;
    t.position = *position;
    t.velocity = *velocity;
    t.gravity = gravity;
    t.flags = flags;
    t.primMode = 8;
    t.envMode = 6;
    t.behaviourHook = (s8)(slowFall ? DRIP_HOOK_SLOW_FALL : DRIP_HOOK_FALL);
    t.deathHook = -1;
    t.preDrawHook = -1;
    t.viewMask = 0xFF;
    Particle* p = particle_spawnFromTemplate(&t, 1, attachment, sizeof(BloodDripData), ownerTag, list);
    if (p == nullptr) return nullptr;
    // The extra bytes exist only once the particle does, so they are filled after the spawn and
    // not through the template.
    BloodDripData* d = (BloodDripData*)p->data;
    d->extraValue = extraValue;
    d->one = 1;
    d->damping = DRIP_DAMPING;
    return p;
}

void burst_bloodDripsInCone(const BloodDripConeParams* c, s32 ownerTag, s32 list) {
    const s32 count = c->countMin + (s32)burst_randomRange((u32)(s32)c->countRange);
    for (s32 i = 0; i < count; i++) {
        // Every value is drawn in its own statement, which fixes the order of the random draws.
        // Moved into the call's arguments, they could be evaluated in any order and the same
        // random sequence would give other drips.
        const s32 yaw = (s32)port_traced_random_next();
        const s32 pitch = c->pitchMin + (s32)burst_randomRange((u32)(s32)c->pitchRange);
        const float speed = c->speedMin + math_randomUnit() * c->speedRange;
        Vec3f velocity;
        math_directionFromByteAngles(yaw & 0xFF, pitch, &velocity, speed);
        const float gravity = c->gravityMin + math_randomUnit() * c->gravityRange;
        const s32 alpha = (c->alphaMin + (s32)burst_randomRange(c->alphaRange)) & 0xFF;
        const s32 life = (s16)(c->lifeMin + (s32)burst_randomRange((u32)(s32)c->lifeRange));
        const float size = c->sizeMin + math_randomUnit() * c->sizeRange;
        // The chance is a share from 0 to 1: 0.25 would pick the slow hook for about a quarter of
        // the drips.
        const s32 slowFall = math_randomUnit() < c->slowFallChance;
        blood_dripParticle(c->origin, &velocity, alpha, life, gravity, c->extraValue, size, slowFall, c->attachment,
                           ownerTag, list);
    }
}

void blood_characterSpray(const Vec3f* position, const GroundHit* attachment, s32 ownerTag, s32 list) {
    BloodDripConeParams c;
    memset(&c, 0, sizeof c);
    c.countMin = 10, c.countRange = 4;
    c.origin = position;
    c.yawMin = 0, c.yawRange = 255;
    // Byte angles, 256 to a turn, so -24 is -33.75 degrees.
    c.pitchMin = -24, c.pitchRange = 25;
    c.speedMin = 5.0f, c.speedRange = 7.0f;
    c.gravityMin = -0.208f, c.gravityRange = 0.085f;
    c.extraValue = 0.9706f;
    // 190 + 65 is 255, so the mask to a byte in the burst can't wrap a strong drip round to a
    // faint one.
    c.alphaMin = 190, c.alphaRange = 65;
    c.lifeMin = 200, c.lifeRange = 150;
    c.sizeMin = 96.0f, c.sizeRange = 109.0f;
    c.slowFallChance = 1.0f;  // every drip falls slowly
    c.attachment = attachment;
    burst_bloodDripsInCone(&c, ownerTag, list);
}
