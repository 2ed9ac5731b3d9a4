// Particle ring bursts and their pieces.
#include "game/objects/burst_ring.h"

#include <cstring>

#include "game/core/geometry.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "port_calltrace.h"

// Builds streaks of particles that share one line of flight, with later pieces slower and of
// changed size. burst_particleRingsRandom aims each streak by byte angles through
// burst_particleRingAt, while the normal and polygon entries go through burst_particleRingsOnDisc
// and burst_particleRingOnPlane with a ready velocity. Both paths meet in burst_particleRing,
// which spawns the pieces one by one through particle_spawnRingPiece. A spawned piece carries a
// RingPieceData record, from which ring_pieceBehaviour dims it near its end and sets off at most
// one puff.
enum : u32 {
    RING_PIECE_FIRST_WORD = 0x200005,
    RING_PIECE_PRESET = 0x5203,
    RING_PIECE_FLAGS = 0x80D207,
};

// burst_particleRing picks a row with the low two bits of a random number, so the table has to
// keep four rows or that mask must change too.
static const u8 ring_colours[4][3] = {{0, 0, 0}, {0x59, 0, 0}, {0xFF, 0xFF, 0xFF}, {0x80, 0x80, 0x80}};

typedef void (*RingFollowUp)(Particle* p);
// Indexed by puffKind: 0 is the small puff, 1 the large one.
static const RingFollowUp ring_followUps[RING_FOLLOW_UPS] = {ring_puffSmall, ring_puffLarge};

// Both ends are included: min 2 and range 3 give 2 to 5. A range of -1 gives min.
static s32 ring_int(s32 min, s32 range) { return min + (s32)burst_randomRange((u32)range); }

// Fills the template, spawns the piece and then copies its private record in. The return value is
// 0 whether or not the piece was created, so it tells the caller nothing.
s32 particle_spawnRingPiece(const Vec3f* position, const Vec3f* jitterOffset, const Vec3f* velocity, s32 life,
                            float damping, float gravity, float size, s32 alpha, s32 fadeTicks, s32 dimTicks,
                            s32 puffLife, s32 puffKind, s32 red, s32 green, s32 blue, s32 ownerTag, s32 list) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = RING_PIECE_FIRST_WORD;
    t.renderPreset = RING_PIECE_PRESET;
    t.life = (s16)life;
    t.colour1[0] = (u8)red, t.colour1[1] = (u8)green, t.colour1[2] = (u8)blue, t.colour1[3] = 255;
    t.colour2[0] = t.colour2[1] = t.colour2[2] = 255;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.sprite = RING_PIECE_SPRITE;
    // At least 1, because it divides 255 on the way to the fade rate: 12 ticks give 255 / 12 = 21,
    // and 0 ticks count as 1.
    s32 threshold = fadeTicks > 1 ? fadeTicks : 1;
    t.fadeStart = (s16)threshold;
    t.fadeRate = (s16)(255 / threshold);
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.sizeX = t.sizeY = size;
    t.position = *position;
    t.offset = *jitterOffset;
    t.velocity = *velocity;
    t.gravity = gravity;
    t.flags = RING_PIECE_FLAGS;
    // Each mirror flag costs one draw whether or not it is set, so the number of draws per piece
    // stays fixed.
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.primMode = 7;
    t.envMode = 2;
    t.behaviourHook = RING_PIECE_HOOK;
    t.deathHook = -1;
    t.preDrawHook = -1;
    t.handlerClass = RING_PIECE_CLASS;
    Particle* p = particle_spawn(&t, 0, RING_PIECE_EXTRA, ownerTag, list);
    if (p == nullptr) return 0;
    RingPieceData d;
    memset(&d, 0, sizeof d);
    // The same lower limit of 1 as for the fade, again for the division below.
    s32 dim = dimTicks > 1 ? dimTicks : 1;
    d.damping = damping;
    // Tick count and step are each stored twice; ring_pieceBehaviour reads dimTicks and dimStep.
    d.dimTicksA = d.dimTicks = (s16)dim;
    d.dimStepA = d.dimStep = (s16)(255 / dim);
    d.puffLife = (s16)puffLife;
    d.puffKind = (s8)puffKind;
    memcpy(p->data, &d, sizeof d);
    return 0;
}

// Dims the piece, sets off its puff when due, and leaves the movement and the return value to
// particle_dampVelocity.
s32 ring_pieceBehaviour(Particle* p, const Vec3f* oldPosition, s32 view) {
    RingPieceData d;
    memcpy(&d, p->data, sizeof d);
    // With 10 dim ticks the step is 25, so a life of 9 gives brightness 225 and a life of 4 gives
    // 100. The test is strict, so the product stays below 255 and fits the byte.
    if (p->t.life < d.dimTicks) p->t.brightness = (u8)(p->t.life * d.dimStep);
    // A life at or below the mark counts, so a step that jumps past the exact value still sets off
    // the puff. A puffLife of -1 means no puff or one already done.
    if (!game_paused && d.puffLife != -1 && p->t.life <= d.puffLife && d.puffKind != -1) {
        // The cast sends negative kinds above the table: -2 becomes 254 and fails the test. Such a
        // kind makes no puff but is still marked as done.
        if ((u8)d.puffKind < RING_FOLLOW_UPS) ring_followUps[(u8)d.puffKind](p);
        d.puffLife = -1;
        // The record was changed in a local copy; without this write the puff would repeat on
        // later calls.
        memcpy(p->data, &d, sizeof d);
    }
    return particle_dampVelocity(p, oldPosition, view);
}

// The puffs' droplet streams: count, float A, float B, speed, elements and
// timer differ (small, large); the rest is shared.
static void ring_puff(Particle* p, bool large) {
    // The mean of both sizes scales the floatA values, so a bigger piece gives a proportionally
    // bigger puff setting.
    const float s = (p->t.sizeX + p->t.sizeY) * 0.5f;
    BurstSet8Params b;
    memset(&b, 0, sizeof b);
    b.countMin = large ? 10 : 8, b.countRange = large ? 15 : 6;
    b.position = p->t.position;
    // The offset is kept apart from the position, so it is added only for pieces whose flag says
    // that it applies.
    if (p->t.flags & PARTICLE_USE_OFFSET) {
        b.position.x += p->t.offset.x, b.position.y += p->t.offset.y, b.position.z += p->t.offset.z;
    }
    b.floatAMin = s * (large ? 0.0212f : 0.02f), b.floatARange = s * (large ? 0.0532f : 0.0353f);
    b.floatBMin = large ? -1.031f : -0.268f, b.floatBRange = 0.0f;
    b.speedMin = 8.0f, b.speedRange = large ? 8.0f : 10.0f;
    b.yawMin = 0, b.yawRange = 255, b.pitchMin = -64, b.pitchRange = 86;
    b.elementMin = 3, b.elementRange = large ? 2 : 1;
    b.timerMin = large ? 15 : 17, b.timerRange = large ? 30 : 18;
    b.systemFlags = 1;
    b.blockHalf = 0x204;
    b.blockByte = 3;
    // Minimum and range by byte: the first and last stay at 255, the middle two vary from 200 to
    // 255.
    const u8 a[4] = {255, 200, 200, 255}, ar[4] = {0, 55, 55, 0};
    memcpy(b.colourAMin, a, 4);
    memcpy(b.colourARange, ar, 4);
    memset(b.colourBMin, 255, 4);
    b.extraMin = 255;
    b.blockBytes[0] = 1, b.blockBytes[1] = 36;
    b.blockWords[0] = 0x200005, b.blockWords[1] = 0x60600, b.blockWords[2] = large ? 0x11000F : 0x240007;
    b.blockHalf2 = 1;
    b.blockWord4 = 0x3F800000;  // 1.0
    b.blockHalf3 = 255;
    // Takes owner tag and list from the piece, so the puff is filed under the same owner as its
    // source.
    burst_particleSystemsInCone(&b, p->head.ownerTag, p->head.list);
}

void ring_puffSmall(Particle* p) { ring_puff(p, false); }
void ring_puffLarge(Particle* p) { ring_puff(p, true); }

// A nonzero mode builds the velocity from yaw, pitch and speed and ignores jetVector; mode 0 takes
// jetVector as it is, and a null one leaves the pieces with no speed of their own.
void burst_particleRing(const Vec3f* position, const Vec3f* jetVector, s32 yaw, s32 pitch, float speed,
                        float sizeStart, float sizeGrowth, float jitter, float damping, float gravityMin,
                        float gravityRange, s32 count, u16 lifeMin, u16 lifeRange, u8 alphaMin, u8 alphaRange,
                        s16 fadeTicks, s16 dimTicks, s8 puffKind, s32 ownerTag, s32 list, s32 mode) {
    Vec3f along = {0.0f, 0.0f, 0.0f};
    if (mode != 0) {
        math_directionFromByteAngles(yaw, pitch, &along, speed);
    } else if (jetVector != nullptr) {
        along = *jetVector;
    }
    // The smaller of the two tick counts is added to each drawn life.
    const s32 extraLife = fadeTicks < dimTicks ? fadeTicks : dimTicks;
    for (s32 i = 0; i < count; i++) {
        // Runs from 0 up to but not including 1: four pieces get 0, 0.25, 0.5 and 0.75. The loop
        // body needs a positive count, so the division is defined.
        const float t = (float)i / (float)count;
        s32 life = lifeMin + (s32)burst_randomRange(lifeRange) + extraLife;
        s32 jy = (s32)math_randomBelow(256), jp = (s32)math_randomBelow(256);
        Vec3f jitterOffset;
        math_directionFromByteAngles(jy, jp, &jitterOffset, math_randomUnit() * jitter);
        const u8* colour = ring_colours[port_traced_random_next() & 3];
        float gravity = gravityMin + math_randomUnit() * gravityRange;
        // Kept to a byte, so a sum past 255 wraps: 200 + 100 gives 44.
        s32 alpha = (alphaMin + (s32)burst_randomRange(alphaRange)) & 0xFF;
        // About 8 pieces in 100 get a puff mark; the others carry -1.
        s32 puffLife = math_randomUnit() < 0.0802f ? RING_PUFF_LIFE : -1;
        // The first piece has the full velocity and later ones less, which draws the streak out.
        // With four pieces the last keeps a quarter.
        Vec3f velocity = {along.x * (1.0f - t), along.y * (1.0f - t), along.z * (1.0f - t)};
        // sizeGrowth is spread over the streak: start 10 and growth 8 with four pieces give 10,
        // 12, 14 and 16.
        float size = sizeStart + sizeGrowth * t;
        particle_spawnRingPiece(position, &jitterOffset, &velocity, life, damping, gravity, size, alpha, fadeTicks,
                                dimTicks, puffLife, puffKind, colour[0], colour[1], colour[2], ownerTag, list);
    }
}

// Selects the angle mode, so the null jet vector is not read.
void burst_particleRingAt(const Vec3f* position, s32 yaw, s32 pitch, float speed, float sizeStart, float sizeGrowth,
                          float jitter, float damping, float gravityMin, float gravityRange, s32 count, u16 lifeMin,
                          u16 lifeRange, u8 alphaMin, u8 alphaRange, s16 fadeTicks, s16 dimTicks, s8 puffKind,
                          s32 ownerTag, s32 list) {
    burst_particleRing(position, nullptr, yaw, pitch, speed, sizeStart, sizeGrowth, jitter, damping, gravityMin,
                       gravityRange, count, lifeMin, lifeRange, alphaMin, alphaRange, fadeTicks, dimTicks, puffKind,
                       ownerTag, list, 1);
}

// Selects the vector mode; the zero angles and speed are only placeholders.
void burst_particleRingOnPlane(const Vec3f* position, const Vec3f* jetVector, float sizeStart, float sizeGrowth,
                               float jitter, float damping, float gravityMin, float gravityRange, s32 count,
                               u16 lifeMin, u16 lifeRange, u8 alphaMin, u8 alphaRange, s16 fadeTicks, s16 dimTicks,
                               s8 puffKind, s32 ownerTag, s32 list) {
    burst_particleRing(position, jetVector, 0, 0, 0.0f, sizeStart, sizeGrowth, jitter, damping, gravityMin,
                       gravityRange, count, lifeMin, lifeRange, alphaMin, alphaRange, fadeTicks, dimTicks, puffKind,
                       ownerTag, list, 0);
}

// Aims each streak at a random point of a disc that lies 1000 units along the normal, so radius /
// 1000 sets the widest sideways spread.
void burst_particleRingsOnDisc(const BurstRingDiscParams* p, Vec3f* normal, const Vec3f* axisA, const Vec3f* axisB,
                               float radius, s32 ownerTag, s32 list) {
    // Scales the caller's vector in place, so the normal has to arrive at unit length and is
    // changed on return.
    normal->x *= 1000.0f, normal->y *= 1000.0f, normal->z *= 1000.0f;
    const BurstRingStyle& s = p->style;
    s32 count = ring_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        float speed = p->speedMin + math_randomUnit() * p->speedRange;
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        float u, v;
        math_polarXZByte(angle, &u, &v, math_randomUnit() * radius);
        Vec3f velocity = {(axisA->x * u + axisB->x * v + normal->x) * speed,
                          (axisA->y * u + axisB->y * v + normal->y) * speed,
                          (axisA->z * u + axisB->z * v + normal->z) * speed};
        // By argument position these two become the starting size and the size growth of the
        // streak.
        float ringA = p->ringAMin + math_randomUnit() * p->ringARange;
        float ringB = p->ringBMin + math_randomUnit() * p->ringBRange;
        s32 pieces = ring_int(p->pieceMin, p->pieceRange);
        burst_particleRingOnPlane(&p->centre, &velocity, ringA, ringB, s.jitter, s.damping, s.gravityMin,
                                  s.gravityRange, pieces, (u16)s.lifeMin, (u16)s.lifeRange, (u8)s.alphaMin,
                                  (u8)s.alphaRange, s.fadeTicks, s.dimTicks, s.puffKind, ownerTag, list);
    }
}

// Derives the two disc axes from the normal alone; if none can be built, nothing is spawned. The
// record is not const because its normal is scaled on the way.
void burst_particleRingsOnNormal(BurstRingNormalRecord* r, s32 ownerTag, s32 list) {
    Vec3f a, b;
    if (!vec_perpendicularBasis(&r->normal, &a, &b)) return;
    burst_particleRingsOnDisc(&r->disc, &r->normal, &a, &b, r->radius, ownerTag, list);
}

void burst_onPolygon(const void* record, s32 ownerTag, s32 list) {
    const BurstPolygon* polygon = (const BurstPolygon*)record;
    // The record is two structures back to back: the polygon first, then the disc parameters
    // directly behind it.
    const BurstRingDiscParams* disc = (const BurstRingDiscParams*)((const u8*)record + sizeof(BurstPolygon));
    Vec3f a, b, n;
    if (!math_triangleAxes(polygon->tri, &a, &b, &n)) return;
    // Unit axes are needed because radius and the factor of 1000 are applied to them as lengths;
    // if one cannot be normalised, the burst is dropped before any draw.
    if (!vec_normalize(&a, &a, nullptr, nullptr) || !vec_normalize(&b, &b, nullptr, nullptr) ||
        !vec_normalize(&n, &n, nullptr, nullptr))
        return;
    const Vec3f& f = polygon->facing;
    // Flips the normal when it points away from facing, so the streaks leave on the chosen side
    // whatever the order of the corners.
    if (n.x * f.x + n.y * f.y + n.z * f.z < 0.0f) n = {-n.x, -n.y, -n.z};
    burst_particleRingsOnDisc(disc, &n, &a, &b, polygon->radius, ownerTag, list);
}

void burst_particleRingsRandom(const BurstRingParams* p, s32 ownerTag, s32 list) {
    const BurstRingStyle& s = p->style;
    s32 count = ring_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        // Wraps to a byte angle, so a negative minimum works: -16 is read as 65520, and adding a
        // draw of 10 leaves 250, the same angle as -6.
        s32 yaw = (s32)(((u32)(u16)p->yawMin + burst_randomRange((u32)(s32)p->yawRange)) & 0xFF);
        s32 pitch = (s32)(((u32)(u16)p->pitchMin + burst_randomRange((u32)(s32)p->pitchRange)) & 0xFF);
        // By argument position the three values are the speed, starting size and size growth of
        // the streak; their order of drawing is part of the result.
        float ringA = p->ringAMin + math_randomUnit() * p->ringARange;
        float ringB = p->ringBMin + math_randomUnit() * p->ringBRange;
        float ringC = p->ringCMin + math_randomUnit() * p->ringCRange;
        s32 pieces = ring_int(p->pieceMin, p->pieceRange);
        burst_particleRingAt(&p->centre, yaw, pitch, ringA, ringB, ringC, s.jitter, s.damping, s.gravityMin,
                             s.gravityRange, pieces, (u16)s.lifeMin, (u16)s.lifeRange, (u8)s.alphaMin,
                             (u8)s.alphaRange, s.fadeTicks, s.dimTicks, s.puffKind, ownerTag, list);
    }
}
