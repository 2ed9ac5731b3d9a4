// Bursts of model particles: each member draws a random count and, piece by piece, a random direction in a cone of
// byte angles (or a point of a disc), speed, size, life and spin, fills a ModelParticleTemplate and spawns the
// piece.

#include "game/objects/burst_model.h"

#include <cmath>
#include <cstring>

#include "game/core/geometry.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/objects/partmodel.h"
#include "game/objects/spritespray.h"
#include "port_calltrace.h"
#include "port_heap_hooks.h"

// Each spawner starts from burst_modelDefaults, overrides the flags and handlers it needs, and
// hands the template to the partmodel spawn calls. The multi-piece spawners keep one template for
// the whole loop, so a field that a piece does not set again keeps the previous piece's value. The
// random helpers advance shared streams, which makes the order and number of draws part of the
// result. The grow-fade and pulse spawners also copy a small state record into the new particle's
// extra bytes; burst_motionGrowFade and burst_motionPulse later read it, step it by
// game_frameTime, write it back and return 0 when the time is up.
enum : u32 {
    BURST_FLAGS = 0x29E8,               // gravity, move, spin, life timer, handler set, lighting, fade by life
    BURST_COUNTED_FLAGS = 0x13968,
    BURST_CONE_FLAGS = 0x121E9,
    BURST_SCALED_FLAGS = 0x100140,
    BURST_PULSE_FLAGS = 0x140,
    BURST_LIGHT_SETS = 3,
    BURST_USER_VALUE = 255,
    BURST_MOTION_BALLISTIC = 8,
    BURST_MOTION_GROUND = 13,
    BURST_MOTION_GROW_FADE = 15,
    BURST_MOTION_PULSE = 18,
    BURST_WORK_TAG = HEAP_TAG_NEXT_FRAME,
};

// Unlike math_randomRange, the range 0xFFFFFFFF (a divisor of 0) gives 0 instead of a division by zero.
u32 burst_randomRange(u32 range) {
    // The draw comes before the divisor is tested, so the stream advances by one number even when
    // the result is forced to 0.
    const u32 r = port_traced_random_next();
    // The range is inclusive: with range 6 the divisor is 7, so r = 20 gives 6 and r = 21 gives 0.
    const u32 divisor = range + 1;
    return divisor == 0 ? 0 : r % divisor;
}

// min + (r mod (range + 1)) for a count or a life.
static s32 burst_int(s32 min, s32 range) { return min + (s32)burst_randomRange((u32)range); }
// A byte-angle draw: min read unsigned, range signed; only the low 8 bits count.
static s32 burst_angle(s16 min, s16 range) { return (s32)(((u32)(u16)min + burst_randomRange((u32)(s32)range)) & 0xFF); }
// r mod count: a list of no models gives no index.
static bool burst_pick(u32 count, u32* index) {
    // Drawn before the empty test, so an empty list uses up one number just as a filled one does.
    const u32 r = port_traced_random_next();
    // The index stays unwritten here; a caller may read it only after a true result.
    if (count == 0) return false;
    *index = r % count;
    return true;
}

// Clears the whole record first, so fields not named below start at 0, then sets those whose
// default is not 0. Spawners call it once before their own overrides; calling it later would wipe
// them.
void burst_modelDefaults(ModelParticleTemplate* t) {
    memset(t, 0, sizeof *t);
    t->groundOffset = 1.0f;
    t->bounce = 1.0f;
    t->scale[0] = t->scale[1] = t->scale[2] = 1.0f;
    t->flags = BURST_FLAGS;
    t->alpha = 255;
    t->motionHandler = BURST_MOTION_BALLISTIC;
    t->matrixHandler = 2;
    t->drawHook = -1;
    t->fadeStart = 12;
    t->fadeRate = 21;
}

// Takes three draws, one for each axis in index order, and scales each to a full turn.
static void burst_rotation(ModelParticleTemplate* t) {
    for (s32 i = 0; i < 3; i++) t->rotation[i] = math_randomUnit() * 360.0f;
}

// Maps a unit draw onto -spin to +spin: with spin 4, a draw of 0.75 gives 2 * 4 * 0.75 - 4 = 2.
// The x draw comes before the z draw, and y takes none.
static void burst_spinXZ(ModelParticleTemplate* t, float spin) {
    t->spin[0] = 2.0f * spin * math_randomUnit() - spin;
    t->spin[2] = 2.0f * spin * math_randomUnit() - spin;
    t->spin[1] = 0.0f;
}

// The direction has to be of unit length for offset to be a distance from the origin, which is why
// callers build a second vector with length 1 instead of passing the velocity.
static void burst_place(ModelParticleTemplate* t, const float* origin, const Vec3f* direction, float offset) {
    t->position[0] = origin[0] + direction->x * offset;
    t->position[1] = origin[1] + direction->y * offset;
    t->position[2] = origin[2] + direction->z * offset;
}

// Models are picked with replacement, so one burst can repeat a model. modelList and scaleList are
// parallel and both need modelCount entries.
void burst_modelParticlesFromList(const BurstModelParams* params, const s32* modelList, const float* scaleList,
                                  s32 modelCount, float offset, s32 residentModel, s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    burst_modelDefaults(&t);
    if (residentModel) t.flags |= PARTMODEL_RESIDENT;
    const s32 count = burst_int(params->countMin, params->countRange);
    // A count of zero or less simply spawns nothing.
    for (s32 i = 0; i < count; i++) {
        const s32 yaw = burst_angle(params->yawMin, params->yawRange);
        const s32 pitch = burst_angle(params->pitchMin, params->pitchRange);
        burst_rotation(&t);
        const float speed = params->speedMin + math_randomUnit() * params->speedRange;
        Vec3f v, dir;
        // The same yaw and pitch are used again below with length 1, so the piece starts offset
        // units along its own line of flight.
        math_directionFromByteAngles(yaw, pitch, &v, speed);
        t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
        burst_spinXZ(&t, params->spin);
        t.gravity = params->gravityMin + math_randomUnit() * params->gravityRange;
        t.life = (s16)burst_int(params->lifeMin, params->lifeRange);
        math_directionFromByteAngles(yaw, pitch, &dir, 1.0f);
        burst_place(&t, params->origin, &dir, offset);
        u32 k;
        // With an empty list the piece is dropped only here, after its other draws; the size draw
        // below is then not taken.
        if (!burst_pick((u32)modelCount, &k)) continue;
        t.modelId = (u16)modelList[k];
        // One size draw serves both width and height, scaled by the factor that belongs to the
        // picked model.
        t.width = t.height = (params->sizeMin + math_randomUnit() * params->sizeRange) * scaleList[k];
        partmodel_spawn(&t, BURST_LIGHT_SETS, BURST_USER_VALUE, 0, ownerTag, list);
    }
}

// Spawns each list entry at most once per burst: a byte per model marks the slots already taken.
// The extra data is copied into each spawned piece, so pieces do not share it.
void burst_modelParticlesCounted(const BurstModelCountedParams* params, const s32* modelList, const float* scaleList,
                                 s32 modelCount, float offset, const void* extraData, s32 extraBytes, s32 handlerSet,
                                 s32 timed, s32 drawHook, const GroundHit* attachment, s32 kind72, s32 residentModel,
                                 s32 ownerTag, s32 list) {
    // This exit and the failed allocation below both come before any random draw, so they leave
    // the streams untouched.
    if (modelCount <= 0) return;
    // HEAP_MODE_REFUSE goes with the null test on the next line: without the map the burst is
    // given up. The block is not freed in this function; it is requested under BURST_WORK_TAG.
    u8* used = (u8*)port_heap_alloc((u32)modelCount, BURST_WORK_TAG, 2, HEAP_MODE_REFUSE);
    if (used == nullptr) return;
    memset(used, 0, (u32)modelCount);
    const BurstModelParams* b = &params->base;
    ModelParticleTemplate t;
    burst_modelDefaults(&t);
    t.groundOffset = 1.0f;
    t.bounce = 0.561f;
    t.flags = BURST_COUNTED_FLAGS | (timed ? PARTMODEL_LIFE_TIMER : 0u) | (kind72 ? PARTMODEL_LATE_KIND : 0u) |
              (residentModel ? PARTMODEL_RESIDENT : 0u);
    t.handlerSet = (u8)handlerSet;
    t.drawHook = (s8)drawHook;
    s32 count = burst_int(b->countMin, b->countRange);
    // Each piece uses up one slot, so a larger count would leave the slot walk below with nothing
    // free and no way to end. The cap also keeps modelCount - i at 1 or more.
    if (count > modelCount) count = modelCount;
    for (s32 i = 0; i < count; i++) {
        const s32 yaw = burst_angle(b->yawMin, b->yawRange);
        const s32 pitch = burst_angle(b->pitchMin, b->pitchRange);
        const float speed = b->speedMin + math_randomUnit() * b->speedRange;
        Vec3f v, dir;
        math_directionFromByteAngles(yaw, pitch, &v, speed);
        t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
        math_directionFromByteAngles(yaw, pitch, &dir, 1.0f);
        burst_place(&t, b->origin, &dir, offset);
        burst_rotation(&t);
        burst_spinXZ(&t, b->spin);
        t.gravity = b->gravityMin + math_randomUnit() * b->gravityRange;
        t.life = (s16)burst_int(b->lifeMin, b->lifeRange);
        // Walk from slot 0 over the free slots, wrapping, counting the skip down.
        s32 skip = (s32)math_randomBelow((u32)(modelCount - i));
        // Example with four models and slot 1 taken: a skip of 1 passes free slot 0, ignores slot
        // 1 and stops at slot 2. The skip is drawn below the number of free slots, so the walk
        // finds its slot within one round.
        s32 slot = 0;
        for (;;) {
            if (!used[slot]) {
                if (skip == 0) break;
                skip--;
            }
            slot = math_ringNext(slot, modelCount);
        }
        used[slot] = 1;
        t.modelId = (u16)modelList[slot];
        t.width = t.height = (b->sizeMin + math_randomUnit() * b->sizeRange) * scaleList[slot];
        // Both branches write the handler, the ground row and the flag, because the template still
        // holds the previous piece's choice.
        if (math_randomUnit() < params->groundChance) {
            t.motionHandler = BURST_MOTION_GROUND;
            t.groundHandler = params->groundParam;
            t.flags |= PARTMODEL_GROUND_TEST;
        } else {
            t.motionHandler = BURST_MOTION_BALLISTIC;
            t.groundHandler = 0;
            // Without this, a ballistic piece that follows a ground piece would keep the ground
            // test flag.
            t.flags &= ~PARTMODEL_GROUND_TEST;
        }
        ModelParticle* p = partmodel_spawnFromTemplate(&t, BURST_LIGHT_SETS, BURST_USER_VALUE, attachment,
                                                       (u32)extraBytes, ownerTag, list);
        // The copy has to follow the spawn, since the destination belongs to the new particle; a
        // refused piece has none.
        if (p != nullptr && extraData != nullptr && extraBytes > 0) memcpy(p->extra, extraData, (u32)extraBytes);
    }
}

// Like the list burst, but the angles come in their own record, and bounce, ground behaviour and
// lighting are settled by the parameters.
void burst_modelParticlesInCone(const BurstConeModelParams* params, const BurstConeAngles* angles, s32 ownerTag,
                                s32 list) {
    ModelParticleTemplate t;
    burst_modelDefaults(&t);
    // One option bit drives two things that must agree: the lit flag in the template and the
    // number of light sets passed to the spawn, 3 or 0.
    const bool lit = (params->options & 1) != 0;
    t.flags = BURST_CONE_FLAGS | (lit ? PARTMODEL_LIT : 0u);
    t.drawHook = -1;
    const s32 count = burst_int(params->countMin, params->countRange);
    for (s32 i = 0; i < count; i++) {
        const s32 yaw = burst_angle(angles->yawMin, angles->yawRange);
        const s32 pitch = burst_angle(angles->pitchMin, angles->pitchRange);
        // The ground draw follows the angles and precedes the bounce draw; moving it would change
        // the pieces for a given random stream.
        if (math_randomUnit() < params->groundChance) {
            t.motionHandler = BURST_MOTION_GROUND;
            t.groundHandler = params->groundParam;
        } else {
            t.motionHandler = BURST_MOTION_BALLISTIC;
            t.groundHandler = 0;
        }
        t.bounce = params->bounceMin + math_randomUnit() * params->bounceRange;
        burst_rotation(&t);
        const float speed = params->speedMin + math_randomUnit() * params->speedRange;
        Vec3f v, dir;
        math_directionFromByteAngles(yaw, pitch, &v, speed);
        t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
        burst_spinXZ(&t, params->spin);
        t.gravity = params->gravityMin + math_randomUnit() * params->gravityRange;
        t.life = (s16)burst_int(params->lifeMin, params->lifeRange);
        math_directionFromByteAngles(yaw, pitch, &dir, 1.0f);
        burst_place(&t, params->origin, &dir, params->offset);
        u32 k;
        if (!burst_pick(params->modelCount, &k)) continue;
        t.modelId = (u16)params->modelList[k];
        t.width = t.height = (params->sizeMin + math_randomUnit() * params->sizeRange) * params->scaleList[k];
        // Depends on the width set just above, so it must stay after the size draw: a factor of
        // 0.5 and a width of 3 give an offset of 1.5.
        t.groundOffset = params->groundOffsetFactor * t.width;
        // A negative byte count is treated as none, so the cast cannot turn it into a huge size.
        const u32 extra = params->extraBytes > 0 ? (u32)params->extraBytes : 0u;
        ModelParticle* p = partmodel_spawnFromTemplate(&t, lit ? BURST_LIGHT_SETS : 0u, BURST_USER_VALUE,
                                                       params->attachment, extra, ownerTag, list);
        if (p != nullptr && extra > 0 && params->extraData != nullptr) memcpy(p->extra, params->extraData, extra);
    }
}

// Sprays pieces from one point along the normal of a triangle. Each velocity is the long normal
// plus a random point of a disc spanned by the two other axes, times the speed.
void burst_modelParticlesOnPolygon(const BurstPolygonModelParams* params, const s32* modelList,
                                   const float* scaleList, s32 modelCount, s32 ownerTag, s32 list) {
    Vec3f a, b, n;
    // A triangle that yields no axes ends the burst before any draw.
    if (!math_triangleAxes(params->triangle, &a, &b, &n)) return;
    auto normalise = [](Vec3f* v) {
        const float len = sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
        // A zero-length vector is left as it is, which avoids a division by zero.
        if (len > 0.0f) v->x /= len, v->y /= len, v->z /= len;
    };
    normalise(&a);
    normalise(&b);
    normalise(&n);
    // Turns the normal to the side that facing points to; a dot product of exactly 0 leaves it
    // alone.
    if (n.x * params->facing[0] + n.y * params->facing[1] + n.z * params->facing[2] < 0.0f)
        n.x = -n.x, n.y = -n.y, n.z = -n.z;
    // The disc radius is measured against this length: a radius of 250 bends a piece sideways by
    // at most a quarter of its forward part. It also scales the speed, so 0.01 means about 10
    // along the normal.
    n.x *= 1000.0f, n.y *= 1000.0f, n.z *= 1000.0f;
    ModelParticleTemplate t;
    burst_modelDefaults(&t);
    // Set once, since all pieces of this burst start at the same point.
    memcpy(t.position, params->origin, sizeof t.position);
    const s32 count = burst_int(params->countMin, params->countRange);
    for (s32 i = 0; i < count; i++) {
        const float speed = params->speedMin + math_randomUnit() * params->speedRange;
        const s32 angle = (s32)(port_traced_random_next() & 0xFF);
        // The radius itself is drawn evenly, not the area, so directions crowd towards the normal.
        const float radius = math_randomUnit() * params->discRadius;
        float da, db;
        math_polarXZByte(angle, &da, &db, radius);
        t.velocity[0] = (a.x * da + b.x * db + n.x) * speed;
        t.velocity[1] = (a.y * da + b.y * db + n.y) * speed;
        t.velocity[2] = (a.z * da + b.z * db + n.z) * speed;
        burst_rotation(&t);
        u32 k;
        // The result is kept instead of leaving the loop, so the size, spin, gravity and life
        // draws below still happen for an empty list; only the spawn is skipped.
        const bool picked = burst_pick((u32)modelCount, &k);
        const float size = params->sizeMin + math_randomUnit() * params->sizeRange;
        if (picked) {
            t.modelId = (u16)modelList[k];
            t.width = t.height = size * scaleList[k];
        }
        burst_spinXZ(&t, params->spin);
        t.gravity = params->gravityMin + math_randomUnit() * params->gravityRange;
        t.life = (s16)burst_int(params->lifeMin, params->lifeRange);
        if (picked) partmodel_spawn(&t, BURST_LIGHT_SETS, BURST_USER_VALUE, 0, ownerTag, list);
    }
}

// Throws 3 to 10 pieces of one fixed model up and outwards from a small circle, then adds a single
// glow sprite at the centre. The numbers are constants here, not taken from a parameter record.
void burst_colouredModelParticles(s32 ownerTag, s32 list, float x, float y, float z) {
    ModelParticleTemplate t;
    burst_modelDefaults(&t);
    t.bounce = 0.4f;
    t.gravity = -1.3f;
    t.flags = BURST_FLAGS;
    t.modelId = 4;
    t.motionHandler = 1;
    t.matrixHandler = 0;
    t.lightMode = 2;
    t.fadeStart = 16384;
    t.fadeRate = 0;
    const s32 count = (s32)(port_traced_random_next() & 7) + 3;
    for (s32 i = 0; i < count; i++) {
        const float s = 0.3f + 0.7f * math_randomUnit();
        t.groundOffset = t.width = t.height = s;
        const s32 a = (s32)(port_traced_random_next() & 0xFF);
        // Gives -16 to -47 byte-angle units, wrapped to 240 down to 209. The sine of that is
        // negative, so the minus sign in the y velocity below makes it positive.
        const s32 p = (s32)((-16 - (s32)(port_traced_random_next() & 31)) & 0xFF);
        const float speed = 5.0f + 10.0f * math_randomUnit();
        const float radius = 20.0f * math_randomUnit();
        // A full turn is 256 units, so subtracting 64 shifts the cosine by a quarter turn and
        // yields the sine: a = 64 gives sinA = 1 and cosA = 0.
        const float sinA = math_cosByteWrapped(a - 64), cosA = math_cosByteWrapped(a);
        const float sinP = math_cosByteWrapped(p - 64), cosP = math_cosByteWrapped(p);
        // Position and velocity use the same sinA and cosA, so a piece moves away from the centre
        // it is displaced from.
        t.position[0] = x + sinA * radius;
        t.position[1] = y;
        t.position[2] = z + cosA * radius;
        t.velocity[0] = speed * cosP * sinA;
        t.velocity[1] = -speed * sinP;
        t.velocity[2] = speed * cosP * cosA;
        t.life = (s16)(20 + (s32)(port_traced_random_next() & 31));
        burst_rotation(&t);
        // The spin is written out here because it turns x and y, whereas burst_spinXZ turns x and
        // z.
        t.spin[0] = 25.0f - 50.0f * math_randomUnit();
        t.spin[1] = 25.0f - 50.0f * math_randomUnit();
        t.spin[2] = 0.0f;
        partmodel_spawn(&t, BURST_LIGHT_SETS, BURST_USER_VALUE, 0, ownerTag, list);
    }
    // Made once per call, after the pieces, so its draws come last in the stream. It is not given
    // the owner tag or list.
    GlowRecord g;
    memset(&g, 0, sizeof g);
    g.position[0] = x, g.position[1] = y, g.position[2] = z;
    g.scaleX = g.scaleY = 500;
    g.growthX = (s16)(50 + (s32)(port_traced_random_next() & 15));
    g.growthY = (s16)(50 + (s32)(port_traced_random_next() & 15));
    g.speedX = g.speedZ = 0;
    g.speedY = (s16)(300 + (s32)math_randomBelow(201));
    g.gravity = 0;
    g.life = 600;
    math_randomColour(1, &g.colour[0], &g.colour[1], &g.colour[2]);
    math_randomColour(1, &g.colour2[0], &g.colour2[1], &g.colour2[2]);
    g.intensity = 255;
    g.alpha = 10;
    fxutil_spawnGlowSprite(&g, 1);
}

// Creates one piece that starts with no width and is then driven by burst_motionGrowFade. Returns
// null for an unusable duration or a refused spawn.
ModelParticle* burst_modelParticlesScaled(const Vec3f* position, s32 ownerTag, s32 list, float duration,
                                          float growth, float startAlpha, float fixedHeight) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative values;
    // duration is a divisor below.
    if (!(duration > 0.0f)) return nullptr;
    GrowFadeExtra e;
    memset(&e, 0, sizeof e);
    e.elapsed = 0.0f;
    e.duration = duration;
    e.growth = growth;
    e.startAlpha = startAlpha;
    // Chosen so that startAlpha - fadeFactor * elapsed * elapsed reaches 0 at the end: alpha 200
    // over duration 10 gives a factor of 2, so 150 is left at elapsed 5 and 0 at 10.
    e.fadeFactor = startAlpha / (duration * duration);
    // A fixed height of 0 doubles as the request for a height that grows with the width.
    e.keepHeight = fixedHeight != 0.0f ? 1 : 0;
    ModelParticleTemplate t;
    burst_modelDefaults(&t);
    t.width = 0.0f;
    t.height = fixedHeight;
    t.position[0] = position->x, t.position[1] = position->y, t.position[2] = position->z;
    t.gravity = 0.0f;
    t.flags = BURST_SCALED_FLAGS;
    t.life = 300;
    t.modelId = 84;
    t.alpha = (u8)math_truncToInt(startAlpha);
    t.motionHandler = BURST_MOTION_GROW_FADE;
    t.fadeStart = 1;
    t.fadeRate = 255;
    // A piece that grows in both sizes gets a free rotation and spins about x and z; one with a
    // fixed height stays upright and only turns about y.
    if (fixedHeight == 0.0f) {
        burst_rotation(&t);
        t.spin[0] = 8.512f * math_randomUnit() - 4.256f;
        t.spin[2] = 8.512f * math_randomUnit() - 4.256f;
        t.spin[1] = 0.0f;
    } else {
        t.rotation[0] = 0.0f;
        t.rotation[1] = math_randomUnit() * 360.0f;
        t.rotation[2] = 0.0f;
        t.spin[0] = t.spin[2] = 0.0f;
        t.spin[1] = 8.512f * math_randomUnit() - 4.256f;
    }
    // The spawn is asked for exactly the bytes of the record copied in below; both sizes must stay
    // equal to what the handler reads.
    ModelParticle* p = partmodel_spawn(&t, 0, 0, sizeof e, ownerTag, list);
    if (p != nullptr) memcpy(p->extra, &e, sizeof e);
    return p;
}

ModelParticle* burst_pulsingModelParticle(const Vec3f* position, s32 ownerTag, s32 list, float duration, float size,
                                          float alphaScale) {
    if (!(duration > 0.0f)) return nullptr;
    // The phase speed carries the phase from 0 to pi over the duration, half a sine wave: for
    // duration 60 the piece is at full size at 30 and back to nothing at 60.
    PulseExtra e = {duration, size, alphaScale, 0.0f, MATH_PI / duration};
    ModelParticleTemplate t;
    burst_modelDefaults(&t);
    t.width = t.height = 0.0f;
    burst_rotation(&t);
    t.position[0] = position->x, t.position[1] = position->y, t.position[2] = position->z;
    t.spin[0] = 26.296f * math_randomUnit() - 13.148f;
    t.spin[1] = 0.0f;
    t.spin[2] = 26.296f * math_randomUnit() - 13.148f;
    t.gravity = 0.0f;
    t.flags = BURST_PULSE_FLAGS;
    t.life = 300;
    t.modelId = 85;
    t.motionHandler = BURST_MOTION_PULSE;
    t.fadeStart = 1;
    t.fadeRate = 255;
    ModelParticle* p = partmodel_spawn(&t, 0, 0, sizeof e, ownerTag, list);
    if (p != nullptr) memcpy(p->extra, &e, sizeof e);
    return p;
}

static u8 burst_toByte(float f) { return (u8)math_truncToInt(f); }

// Works on a local copy of the extra record and must store it again before each exit, or the piece
// would stay at its first step.
s32 burst_motionGrowFade(ModelParticle* p) {
    GrowFadeExtra e;
    memcpy(&e, p->extra, sizeof e);
    // Uses the time before this frame's step, so the first call gives size 0. Growth slows with
    // time: growth 2 gives 6 at elapsed 9 and 12 at 36.
    const float size = e.growth * sqrtf(e.elapsed);
    const float alpha = e.startAlpha - e.fadeFactor * e.elapsed * e.elapsed;
    if (!e.keepHeight) p->t.height = size;
    p->t.width = size;
    e.elapsed += game_frameTime;
    p->t.alpha = burst_toByte(alpha);
    memcpy(p->extra, &e, sizeof e);
    // The comparison is strict, so a piece whose elapsed time equals its duration lives for one
    // more call.
    if (e.elapsed > e.duration) return 0;
    for (s32 i = 0; i < 3; i++) p->t.rotation[i] += game_frameTime * p->t.spin[i];
    return 1;
}

// Size and alpha follow the same sine, so the piece swells and brightens, then shrinks and fades
// together.
s32 burst_motionPulse(ModelParticle* p) {
    PulseExtra e;
    memcpy(&e, p->extra, sizeof e);
    const float s = math_sinf(e.phase);
    e.timeLeft -= game_frameTime;
    p->t.width = p->t.height = s * e.size;
    // alphaScale is cut to a whole byte before the sine is applied: 200.7 becomes 200, and a sine
    // of 0.5 then gives 100.
    p->t.alpha = burst_toByte((float)burst_toByte(e.alphaScale) * s);
    bool live = e.timeLeft > 0.0f;
    // The phase advances only while time is left, so it stops short of pi and the sine does not
    // turn negative.
    if (live) {
        e.phase += game_frameTime * e.phaseSpeed;
        for (s32 i = 0; i < 3; i++) p->t.rotation[i] += game_frameTime * p->t.spin[i];
    }
    memcpy(p->extra, &e, sizeof e);
    return live ? 1 : 0;
}
