// Blood that flies and lands: spurts of bouncing drops with their trails, the
// streak along a joint with its drop, single drop particles, decal quads on
// hit surfaces, the splat sprites' growth, blood thrown onto the screen and
// the ageing of the chunks of a spray.
#include <cmath>
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/Splat/splat.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/collision/collision_nodes.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/objects/burst_ring.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/particles/particle_presets.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "port.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"
#include "port_fpu.h"

namespace {

const float SCREEN_SPLAT_LIMIT = 200.0f;  // a screen splat past this either way has left

enum : s32 {
    // The low four bits of a character's hidden mask. The streak hook compares against the whole
    // nibble, so a character hidden in some of these views but not in others still gets its streak
    // placed.
    VIEW_NIBBLE = 0x0F,
    // Spurt drops: model particles with a tracking trail.
    SPURT_MODEL = 27,
    SPURT_MOTION = 1,
    SPURT_FRAME_HOOK = 5,
    SPURT_LANDING = 4,
    SPURT_KILL_HOOK = 1,
    SPURT_TRAIL_ROW = 1,
    SPURT_TRAIL_LIFETIME = 300,
    SPURT_TRAIL_KEEP = 31,      // the trail ends once the drop has this life or less
    // A stopped drop has its life cut down to this, one above SPURT_TRAIL_KEEP. The landing code
    // therefore ends the trail itself and does not wait for the frame hook's threshold.
    SPURT_STOP_LIFE = 32,
    SPURT_STOP_CLEARS = 0x6F,
    // Streaks along a joint.
    STREAK_SPRITE = 95,
    STREAK_VARIANT = 5,         // message handler 2
    STREAK_UPDATE = 41,
    STREAK_BUILDER = 22,
    STREAK_ATTACH_JOINT = -1,
    JOINT_MATRIX_BYTES = 64,
    // Decal quads.
    QUAD_SPRITE = 92,
    QUAD_SPRITE_MAP54 = 133,
    // Written as the life when a caller passes -1. Bit 0 of the quad's flags is left clear in that
    // case, and this is what tells such a quad from a timed one that happens to have a life of
    // 300.
    QUAD_LIFE_ENDLESS = 300,
    MAP_NO_DECALS_ON_KIND2 = 38,
    MAP_SMALL_DECALS = 54,
    SURFACE_KIND_2 = 2,
    SURFACE_KIND_9 = 9,
    // Screen splats.
    SCREEN_SPLAT_KIND = 2,
    SCREEN_DROPLET_KIND = 3,
    SCREEN_SPLAT_HANDLER = 3,
    SPLAT_GROW_FADE_TICKS = 32,
};

// The 16 extra bytes of a spurt drop.
struct SpurtDropData {
    // Compared with the vertical velocity, which is negative while falling. The value stored is
    // therefore negative too, and "at least this fast" means less than or equal to it.
    float bounceSpeed;       // 0: falling at least this fast bounces
    // The drop holds this pointer and must clear it whenever it kills the emitter. Null means
    // there is no trail, either because none could be made or because it has already ended.
    TrackingEmitter* trail;  // 4
    u8 landingBurst;         // 8
    u8 landingFlag;
    s16 landingValue1;       // 10
    s16 landingValue2;       // 12
    u8 pad14[2];
};
// The layout relies on 4-byte pointers: 4 + 4 + 1 + 1 + 2 + 2 + 2 = 16. A build with 8-byte
// pointers stops here.
static_assert(sizeof(SpurtDropData) == 16);

// The 48 extra bytes of a streak (the creator's own bytes follow).
struct StreakData {
    Character* ch;       // 0
    // Copy of the character's id taken at creation. The follow hook compares it with the live id,
    // so a character slot that has since been given to someone else is not mistaken for the old
    // one.
    u8 id;               // 4
    u8 pad5[3];
    s32 jointOffset;     // 8: joint x 64
    s16 attachmentId;    // 12: -1 the joint itself
    u8 joint;            // 14
    u8 drawn;            // 15: the follow hook placed the points this frame
    Vec3f worldA;        // 16
    Vec3f worldB;        // 28
    u8 spare40[8];
};
static_assert(offsetof(StreakData, worldA) == 16);
static_assert(sizeof(StreakData) == 48);

// The 24 extra bytes of the main screen splat.
struct ScreenSplatData {
    // Counts down by whole frame ticks and may end below zero. Any value under 1 selects the
    // running phase, so a splat created with 0 starts to run at once.
    s16 dripTime;        // 0: frame ticks of the spreading phase
    u8 pad2[2];
    float growth;        // 4
    float driftX;        // 8
    float speedY;        // 12
    float acceleration;  // 16
    float widening;      // 20
};
static_assert(sizeof(ScreenSplatData) == 24);

// min + 0..range kept to a byte; a negative range has nothing to draw from.
s32 spurt_byteAngle(s32 min, s32 range) {
    s32 offset = range >= 0 ? math_randomRange(0, range) : 0;
    return (min + offset) & 0xFF;
}

SpurtDropData* spurt_data(ModelParticle* p) { return (SpurtDropData*)p->extra; }

// Reached from the frame hook, the landing and the kill hook, often more than once for the same
// drop. Clearing the pointer after the kill makes later calls do nothing and keeps them from
// killing an emitter that is already gone.
void spurt_endTrail(ModelParticle* p) {
    SpurtDropData* d = spurt_data(p);
    if (d->trail != nullptr) object_kill(&d->trail->head);
    d->trail = nullptr;
}

}  // namespace

// ---- Chunks ----

void blood_chunkAgeing(ModelParticle* chunk, void*, s32 message) {
    if (message != BLOOD_CHUNK_MESSAGE) return;
    s32 age;
    memcpy(&age, chunk->extra, 4);
    age--;
    memcpy(chunk->extra, &age, 4);
    if (age < 0) chunk->t.flags |= PARTMODEL_LIFE_TIMER;
}

// ---- Spurts ----

void blood_spawnFromRecord(const BloodSpurtRecord* r, s32 mode, s32 ownerTag, s32 list) {
    for (s32 i = 0; i < r->count; i++) {
        const s32 a = spurt_byteAngle(r->yawMin, r->yawRange);
        const s32 b = spurt_byteAngle(r->pitchMin, r->pitchRange);
        // The distance is drawn evenly along the radius, not by volume, so drops crowd towards the
        // centre.
        const float dist = math_randomUnit() * r->radius;
        const float cb = math_cosByteWrapped(b);
        ModelParticleTemplate t;
        memset(&t, 0, sizeof t);
        // Subtracting 64, a quarter turn, makes the cosine a sine. Yaw thus spreads x and z as
        // sine and cosine, while pitch is subtracted from y: a pitch of 64 puts the drop straight
        // below the centre by the full distance, and 192 straight above.
        t.position[0] = r->position.x + cb * dist * math_cosByteWrapped(a - 64);
        t.position[1] = r->position.y - math_cosByteWrapped(b - 64) * dist;
        t.position[2] = r->position.z + cb * dist * math_cosByteWrapped(a);
        switch (mode) {
        // Yaw alone steers the horizontal speed and the upward speed has its own range. The pitch
        // still affects where the drop starts, but not how it moves.
        case 0: {
            const float s = r->speedMin + math_randomUnit() * r->speedRange;
            t.velocity[0] = math_cosByteWrapped(a - 64) * s;
            t.velocity[1] = r->upwardMin + math_randomUnit() * r->upwardRange;
            t.velocity[2] = math_cosByteWrapped(a) * s;
            break;
        }
        // Uses the same angles as the offset, so with a positive speed the drops fly straight out
        // from the centre.
        case 1: {
            const float s = r->speedMin + math_randomUnit() * r->speedRange;
            t.velocity[0] = cb * s * math_cosByteWrapped(a - 64);
            t.velocity[1] = -math_cosByteWrapped(b - 64) * s;
            t.velocity[2] = cb * s * math_cosByteWrapped(a);
            break;
        }
        // The record's direction is taken as the complete velocity, so the drops of one record
        // move in parallel at equal speed. The default case below uses the direction too, but
        // scales it by a random speed for each drop.
        case 2:
            t.velocity[0] = r->direction.x, t.velocity[1] = r->direction.y, t.velocity[2] = r->direction.z;
            break;
        default: {
            const float s = r->speedMin + math_randomUnit() * r->speedRange;
            t.velocity[0] = r->direction.x * s, t.velocity[1] = r->direction.y * s, t.velocity[2] = r->direction.z * s;
            break;
        }
        }
        const float size = r->sizeMin + math_randomUnit() * r->sizeRange;
        // Height at which the landing code holds the drop's origin above the ground. It scales
        // with the size, so a drop of size 0.5 rests 15 units up.
        t.groundOffset = size * 30.0f;
        t.bounce = 0.2f;
        t.width = t.height = size;
        t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
        t.spin[0] = r->spinMin + math_randomUnit() * r->spinRange;
        t.spin[2] = r->spinMin + math_randomUnit() * r->spinRange;
        t.gravity = r->gravityMin + math_randomUnit() * r->gravityRange;
        t.flags = 0x21E9;
        t.life = r->life;
        t.modelId = SPURT_MODEL;
        t.alpha = 255;
        t.motionHandler = SPURT_MOTION;
        t.behaviourHandler = SPURT_FRAME_HOOK;
        t.groundHandler = SPURT_LANDING;
        t.deathHandler = SPURT_KILL_HOOK;
        t.drawHook = -1;
        t.fadeStart = 32;
        t.fadeRate = 7;
        ModelParticle* p = partmodel_spawn(&t, 0, 0, sizeof(SpurtDropData), ownerTag, list);
        // A failed spawn skips this drop alone; the loop still tries the rest.
        if (p == nullptr) continue;
        SpurtDropData* d = spurt_data(p);
        *d = {-18.0f, nullptr, r->landingBurst, r->landingFlag, r->landingValue1, r->landingValue2, {}};
        TrackingEmitterParams e;
        memset(&e, 0, sizeof e);
        // The emitter receives addresses inside the drop itself, not a copy of its position. That
        // ties the trail's life to the drop's, and it is why the kill hook has to end the trail as
        // well.
        e.pointerX = &p->t.position[0], e.pointerY = &p->t.position[1], e.pointerZ = &p->t.position[2];
        e.size = size * 15.0f;
        e.rate = 0.358f;
        e.lifetime = SPURT_TRAIL_LIFETIME;
        e.spawnKind = SPURT_TRAIL_ROW;
        e.behaviour = -1;
        d->trail = emitter_createTracker(&e, 4, ownerTag, list);
        // The drop's size goes into the four extra bytes requested above, where
        // blood_trailParticle reads it back as the scale for its pieces. Both sides must agree on
        // this layout.
        if (d->trail != nullptr) memcpy(d->trail->extra, &size, 4);
    }
}

// Ends the trail for a drop that runs down its life in the air. A drop removed earlier than that
// is covered by the kill hook.
s32 blood_spurtFrameHook(ModelParticle* drop) {
    if (drop->t.life <= SPURT_TRAIL_KEEP) spurt_endTrail(drop);
    return 1;
}

s32 blood_spurtKillHook(ModelParticle* drop) {
    spurt_endTrail(drop);
    return 1;
}

// Either bounces the drop or brings it to rest, depending on how fast it was falling. With a
// bounce of 0.2, a fall at -30 passes the -18 threshold and turns into +6, while a fall at -6
// stops the drop. The trail ends at the first contact in both cases and is not started again after
// a bounce.
s32 blood_spurtLands(ModelParticle* drop, const s16*, const float*, float ground) {
    ModelParticleTemplate* t = &drop->t;
    SpurtDropData* d = spurt_data(drop);
    // Lifts the drop back to its resting height first, so that neither a bounce nor a stop leaves
    // it sunk into the ground.
    t->position[1] = t->groundOffset + ground;
    spurt_endTrail(drop);
    if (t->velocity[1] <= d->bounceSpeed) {
        t->velocity[1] = -t->bounce * t->velocity[1];
        t->velocity[0] *= t->bounce;
        t->velocity[2] *= t->bounce;
        for (float& s : t->spin) s *= t->bounce;
        return 1;
    }
    t->velocity[0] = t->velocity[1] = t->velocity[2] = 0.0f;
    // Shortens the life but never extends it: a drop with 10 left keeps 10.
    if (t->life > SPURT_STOP_LIFE) t->life = SPURT_STOP_LIFE;
    // Applied to the spawn flags 0x21E9 this leaves 0x2180.
    t->flags &= ~(u32)SPURT_STOP_CLEARS;
    if (d->landingBurst != 0) {
        // The burst is placed at ground level, not at the drop's own position, which was raised by
        // groundOffset above.
        const Vec3f at = {t->position[0], ground, t->position[2]};
        const float size = t->width;
        fx_spawnLandingBurst(math_randomRange(2, 2), d->landingValue1, d->landingValue2, d->landingFlag, &at,
                             size * 35.0f, size, size * 0.5f, size, size * 0.5f, drop->head.ownerTag, drop->head.list);
    }
    return 1;
}

// Makes one piece of a drop's trail. The emitter's extra bytes must hold the drop's size, as
// blood_spawnFromRecord stores it.
void blood_trailParticle(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz) {
    float dropSize;
    memcpy(&dropSize, ((TrackingEmitter*)emitter)->extra, 4);
    // The factor is negative, so the piece drifts back against the direction passed in, at roughly
    // 0.16 to 0.33 of it. The inverse frame time turns a step made in one frame into a speed,
    // which keeps the drift independent of the frame rate.
    const float f = -game_frameTimeInverse * (160.0f + math_randomUnit() * 166.0f) * 0.001f;
    const Vec3f v = {dx * f, dy * f, dz * f};
    const Vec3f at = {x, y, z}, none = {0.0f, 0.0f, 0.0f};
    const s32 life = math_randomRange(15, 20);
    // Runs from about -0.6 to -0.009, so the pull is downward for the whole range, though it can
    // be very weak.
    const float gravity = (math_randomUnit() * 591.0f - 600.0f) * 0.001f;
    const float size = (400.0f + math_randomUnit() * 500.0f) * dropSize;
    const s32 alpha = math_randomRange(100, 100);
    particle_spawnRingPiece(&at, &none, &v, life, 1.0f, gravity, size, alpha, 15, 20, 0, -1, 86, 39, 0,
                            emitter->ownerTag, emitter->list);
}

// ---- Single drops and streaks ----

Particle* blood_spawnDrop(s32 life, s32 alpha, const float* position, s32 viewMask, float size, s32 ownerTag,
                          s32 list) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.geometryClear = 0x20000;
    t.renderPreset = 0x2203;
    t.life = (s16)(life + 1);
    memset(t.colour1, 255, 4);
    t.alpha = (u8)alpha;
    t.brightness = 255;
    // Picks one of the four sprites 96 to 99. With the two independent mirror flags below, that
    // gives sixteen different looks.
    t.sprite = (u8)(96 + (port_traced_random_next() & 3));
    t.fadeStart = 3;
    // Three steps of 85 make 255, so a start at 3 is enough to take a full alpha down to nothing.
    t.fadeRate = 85;
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.sizeX = t.sizeY = size;
    t.position = {position[0], position[1], position[2]};
    t.flags = 0x840000 | 0xC200 | PARTICLE_AGES;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    // The word 0xffff0806: primitive mode 6, environment mode 8, no hooks.
    t.primMode = 6;
    t.envMode = 8;
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    t.viewMask = (u8)viewMask;
    return particle_spawn(&t, 1, 0, ownerTag, list);
}

// Creates the streak and, separately, one drop at dropPosition. Without a character neither is
// made. If the streak itself fails the drop is still spawned, so a null result does not mean that
// nothing appeared.
FxSprite* blood_spurtAtJoint(Character* ch, s32 joint, const Vec3f* pointA, const Vec3f* pointB, float dropSize,
                             const float* widthAndSpan, s32 life, s32 alpha, const Vec3f* dropPosition, s32 viewMask,
                             s32 extraSize, s32 attachmentId, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = STREAK_SPRITE;
    t.variant = STREAK_VARIANT;
    // The half-word 0x2203: combiner preset 0x22, render preset 3.
    t.renderPreset = 3;
    t.combinePreset = 0x22;
    t.life = (s16)life;
    memset(t.colour, 255, 4);
    // The template fields are borrowed here. halfWidth holds the ribbon's half width, halfHeight
    // the share of the way from A to B that it covers, and position and rotation hold the two end
    // points in the joint's own space. Code that treats rotation as an angle would misread a
    // streak.
    t.halfWidth = widthAndSpan[0];
    t.halfHeight = widthAndSpan[1];
    t.position = *pointA;
    t.rotation = *pointB;
    t.flags = 0x40CC0009;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.envMode = 7;
    t.viewMask[0] = (u8)viewMask;
    const s32 mirror = (port_traced_random_next() & 1) ? 3 : 1;
    FxSprite* s = fxsprite_create(&t, nullptr, STREAK_UPDATE, 0, 0, STREAK_BUILDER, mirror, 0, 0,
                                  extraSize + (s32)sizeof(StreakData), ownerTag, list);
    if (s != nullptr) {
        StreakData d;
        // Zeroing also clears drawn, so the draw hook shows nothing until the follow hook has
        // placed the points once.
        memset(&d, 0, sizeof d);
        d.ch = ch;
        d.id = ch->id;
        // Byte offset of the joint's matrix in the character's joint array: joint 3 lies at 192.
        d.jointOffset = joint * JOINT_MATRIX_BYTES;
        d.attachmentId = (s16)attachmentId;
        d.joint = (u8)joint;
        memcpy(s->extra, &d, sizeof d);
    }
    blood_spawnDrop(life, alpha, &dropPosition->x, viewMask, dropSize, ownerTag, list);
    return s;
}

// Carries the two local points into world space for the draw hook. It returns 0 when the character
// or attachment no longer fits, and 1 when the streak is merely not visible this frame.
s32 blood_streakFollow(FxSprite* sprite) {
    StreakData* d = (StreakData*)sprite->extra;
    // Cleared before any test, so each early return leaves the streak undrawn and old world points
    // are not reused.
    d->drawn = 0;
    Character* ch = d->ch;
    if (ch == nullptr || ch->id != d->id || ch->classId == 0) return 0;
    if (ch->joints == nullptr || (ch->hiddenInViews & VIEW_NIBBLE) == VIEW_NIBBLE) return 1;
    const Vec3f* local[2] = {&sprite->t.position, &sprite->t.rotation};
    Vec3f* world[2] = {&d->worldA, &d->worldB};
    if (d->attachmentId == STREAK_ATTACH_JOINT) {
        mtx_localToWorldMany(local, world, (const u8*)ch->joints + d->jointOffset, 2);
    } else {
        Attachment* a = attach_find(ch, d->attachmentId, 0);
        if (a == nullptr || character_jointWorldPositions(ch, a, d->joint, local, world, 2) == 0) return 0;
    }
    d->drawn = 1;
    return 1;
}

// A ribbon from A towards B (the span's share of the way), as wide as the
// width, turned across the line to the view's player.
void* blood_streakDraw(FxSprite* sprite, s32 view) {
    const StreakData* d = (const StreakData*)sprite->extra;
    if (!d->drawn) return nullptr;
    const float* eye = player_getPosition(view);
    const Vec3f a = d->worldA;
    // A span of 0.5 makes the ribbon end halfway to B, and 1.0 makes it reach B.
    const float span = sprite->t.halfHeight, width = sprite->t.halfWidth;
    const Vec3f ae = {(d->worldB.x - a.x) * span, (d->worldB.y - a.y) * span, (d->worldB.z - a.z) * span};
    const Vec3f e = {a.x + ae.x, a.y + ae.y, a.z + ae.z};
    const float len2 = ae.x * ae.x + ae.y * ae.y + ae.z * ae.z;
    float k = 0.0f;
    if (len2 > 0.0f) {
        // Projects the eye onto the line to find the ribbon's nearest point to it, as a share from
        // 0 at A to 1 at the far end. The clamp keeps that point on the ribbon when the eye is
        // beyond either end, and the length test avoids dividing by zero when both ends coincide.
        k = ((eye[0] - a.x) * ae.x + (eye[1] - a.y) * ae.y + (eye[2] - a.z) * ae.z) / len2;
        k = k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
    }
    const Vec3f toC = {a.x + ae.x * k - eye[0], a.y + ae.y * k - eye[1], a.z + ae.z * k - eye[2]};
    // The cross product is at right angles to both the ribbon and the line of sight, which turns
    // the flat side to the eye. With the ribbon along (10, 0, 0) from the origin and the eye at
    // (5, 0, -20), k is 0.5, toC is (0, 0, 20) and side is (0, -200, 0); a width of 2 scales that
    // to (0, -2, 0).
    Vec3f side = {ae.y * toC.z - ae.z * toC.y, ae.z * toC.x - ae.x * toC.z, ae.x * toC.y - ae.y * toC.x};
    // The length is zero when the ribbon has no length or the eye lies on its line. The side then
    // stays zero and the quad collapses to a line, with no division by zero.
    const float n = port_sqrtf(side.x * side.x + side.y * side.y + side.z * side.z);
    if (n != 0.0f) {
        const float f = width / n;
        side = {side.x * f, side.y * f, side.z * f};
    } else {
        side = {0.0f, 0.0f, 0.0f};
    }
    EffectVertex* out = fxsprite_viewBlock(sprite, view);
    if (out == nullptr) return nullptr;
    // The corners go round the outline: A and the far end on one side, then the far end and A on
    // the other. Swapping two of them would make the quad cross itself. The visible width is twice
    // the width value.
    fxsprite_corner(&out[0], a.x + side.x, a.y + side.y, a.z + side.z);
    fxsprite_corner(&out[1], e.x + side.x, e.y + side.y, e.z + side.z);
    fxsprite_corner(&out[2], e.x - side.x, e.y - side.y, e.z - side.z);
    fxsprite_corner(&out[3], a.x - side.x, a.y - side.y, a.z - side.z);
    return out;
}

void blood_streakMessage(ObjectHeader* inst, void* data, s32 message) {
    StreakData* d = (StreakData*)((FxSprite*)inst)->extra;
    // The shared handler works on a plain object pointer and may change it, so the reference
    // passes through a local and is written back afterwards. Without the write-back the streak
    // would keep the old character pointer.
    void* ref = d->ch;
    object_handleRefMessage(data, message, &ref, &d->id, inst);
    d->ch = (Character*)ref;
}

// ---- Decals and splat sprites ----

Quad* blood_spawnQuad(s32 alpha, const s16* attachTarget, const Vec3f* position, s32 life, float size, s32 sideFlag,
                      s32 fadeFlag, u32 surface, s32 ownerTag, s32 list) {
    const s32 kind = collision_surfaceKind(surface);
    s32 sprite = QUAD_SPRITE;
    if (game_currentMap == MAP_NO_DECALS_ON_KIND2 && kind == SURFACE_KIND_2) return nullptr;
    if (game_currentMap == MAP_SMALL_DECALS) {
        if (kind == SURFACE_KIND_9) return nullptr;
        sprite = QUAD_SPRITE_MAP54;
        size *= 0.6f;
        alpha /= 2;
    }
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    if (life == -1) {
        t.flags = 0x29700;
        t.life = QUAD_LIFE_ENDLESS;
    } else {
        t.flags = 0x29701;
        t.life = (s16)life;
    }
    t.spriteId = (u8)sprite;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    // The half-words 0xff00 and 0x700: red, then environment mode 7.
    t.red = 255;
    t.envMode = 7;
    t.presets = sideFlag ? 0x3B0002u : 0x3B0001u;
    t.fadeStart = 10;
    t.fadeRate = 25;
    // The two random draws are separate statements so that their order is fixed. As call arguments
    // they could be evaluated in either order, and the same random sequence could then give a
    // different angle and mirror.
    const s32 angle = (s32)(port_traced_random_next() & 0xFF);
    const s32 mirror = (s32)(port_traced_random_next() & 3);
    return quad_spawnAt(&t, 0, 0, attachTarget, position->x, position->y, position->z, size, size, angle, mirror,
                        fadeFlag ? 3 : 0, fadeFlag ? 255u : 0u, 0, ownerTag, list);
}

// The splat sprite's growth lies behind the 24 bytes of its surface basis.
s32 blood_splatGrowHook(FxSprite* sprite) {
    const s32 timer = sprite->t.life;
    // Caps the alpha at eight times the remaining life and never raises it. An alpha of 255 starts
    // to drop at 31 ticks, to 248, while an alpha of 100 is untouched until 12 ticks, when it
    // becomes 96. A negative timer must be forced to 0, since the cast to a byte would otherwise
    // wrap -8 to 248.
    if (timer < SPLAT_GROW_FADE_TICKS && timer * 8 < (s32)sprite->t.alpha) sprite->t.alpha = (u8)(timer > 0 ? timer * 8 : 0);
    float growth;
    memcpy(&growth, sprite->extra + FXSPRITE_BASIS_BYTES, 4);
    sprite->t.halfWidth += growth * game_frameTime;
    sprite->t.halfHeight += growth * game_frameTime;
    return 1;
}

// ---- Screen splats ----

static void blood_screenTemplate(SplatTemplate* t, s32 alpha, s32 blend) {
    memset(t, 0, sizeof *t);
    t->colour[0] = t->colour[1] = t->colour[2] = 255;
    t->colour[3] = (u8)alpha;
    memset(t->colour2, 255, 4);
    t->intensity = (u8)blend;
    t->renderPreset = 7;
    t->combinePreset = 60;
    t->envMode = 9;
}

// Creates the main splat and then a few droplets around it. The droplets depend on the main one:
// if it is refused, the function returns null before any are made.
Splat* blood_spawnScreenSplat(const float* screenPoint, s32 alpha, s32 blend, s32 dripTime, float size,
                              float acceleration, float widening, s32 timer, s32 fadeStart, s32 fadeStep,
                              s32 ownerTag, s32 list) {
    SplatTemplate t;
    blood_screenTemplate(&t, alpha, blend);
    t.x = screenPoint[0], t.y = screenPoint[1];
    t.halfWidth = t.halfHeight = size;
    t.image = (u8)(58 + (port_traced_random_next() & 1));
    t.timer = (s16)timer;
    t.flags = SPLAT_TIMED | SPLAT_FADE;
    if (port_traced_random_next() & 1) t.flags |= SPLAT_MIRROR_S;
    // Image 59 is never mirrored in T. The random draw for it is also skipped, so the number of
    // draws varies with the image.
    if (t.image == 58 && (port_traced_random_next() & 1)) t.flags |= SPLAT_MIRROR_T;
    t.fadeStart = (s16)fadeStart;
    t.fadeRate = (s16)fadeStep;
    t.type = SCREEN_SPLAT_KIND;
    t.renderBits2 = 128;
    t.renderBits3 = 32;
    static const u8 exclude[1] = {SCREEN_SPLAT_KIND};
    Splat* main = splat_spawnUnlessNear(&t, SCREEN_SPLAT_HANDLER, exclude, 1, sizeof(ScreenSplatData), ownerTag, list);
    if (main == nullptr) return nullptr;
    ScreenSplatData d;
    memset(&d, 0, sizeof d);
    d.dripTime = (s16)dripTime;
    // Between 0.1 and 0.2 of the starting size per unit of frame time.
    d.growth = (100.0f + math_randomUnit() * 100.0f) * size * 0.001f;
    // Drift and vertical speed are proportional to the screen position and share its sign, so the
    // splat spreads away from the origin. At x = 100 the drift lies between 0 and 0.6; at x = 0
    // there is none.
    d.driftX = math_randomUnit() * 6.0f * screenPoint[0] * 0.001f;
    d.speedY = math_randomUnit() * 6.0f * screenPoint[1] * 0.001f;
    d.acceleration = acceleration;
    d.widening = widening;
    memcpy(main->extra, &d, sizeof d);
    // Droplets around it.
    for (float n = (100.0f + math_randomUnit() * 300.0f) * size * 0.001f; n > 1.0f; n -= 1.0f) {
        SplatTemplate u;
        blood_screenTemplate(&u, alpha, blend);
        const s32 b = (s32)(port_traced_random_next() & 0xFF);
        // Between 1.3 and 1.6 times the main splat's starting half size, so the droplets' centres
        // lie outside it.
        const float dist = (1300.0f + math_randomUnit() * 300.0f) * size * 0.001f;
        u.x = screenPoint[0] + math_cosByteWrapped(b) * dist;
        u.y = screenPoint[1] + math_cosByteWrapped(b - 64) * dist;
        // Droplet size follows the square of the main size: 10 gives half sizes from 0.8 to 2.
        // Width and height are drawn separately, so droplets are rarely round.
        u.halfWidth = (80.0f + math_randomUnit() * 120.0f) * size * size * 0.0001f;
        u.halfHeight = (80.0f + math_randomUnit() * 120.0f) * size * size * 0.0001f;
        u.image = (u8)(60 + (port_traced_random_next() & 1));
        u.timer = 50;
        u.flags = SPLAT_TIMED | SPLAT_FADE;
        if (port_traced_random_next() & 1) u.flags |= SPLAT_MIRROR_S;
        if (port_traced_random_next() & 1) u.flags |= SPLAT_MIRROR_T;
        u.fadeStart = 16;
        u.fadeRate = 15;
        u.type = SCREEN_DROPLET_KIND;
        u.renderBits2 = 64;
        splat_spawnUnlessNear(&u, 0, nullptr, 0, 0, ownerTag, list);
    }
    return main;
}

// Moves the splat in two phases: it first spreads evenly while drifting, then runs with growing
// speed. The result turns 0 once its centre is more than 200 from the origin on either axis; the
// splat's own size is not counted.
s32 blood_screenSplatDrip(Splat* s) {
    ScreenSplatData* d = (ScreenSplatData*)s->extra;
    const float dt = game_frameTime;
    if (d->dripTime >= 1) {
        s->t.y += dt * d->speedY;
        // Takes off whole ticks, so the phase can overshoot. With 5 left and 2 ticks a frame it
        // goes 3, 1, -1, which makes three frames of spreading.
        d->dripTime = (s16)(d->dripTime - (s32)game_frameTicks);
        s->t.halfWidth += dt * d->growth;
        s->t.halfHeight += dt * d->growth;
        s->t.x += dt * d->driftX;
    } else {
        // The position uses the speed from before this frame plus half the acceleration times the
        // time squared, so the speed must be updated after it. Updating it first would count the
        // acceleration too often.
        s->t.y += dt * d->speedY + 0.5f * d->acceleration * dt * dt;
        d->speedY += dt * d->acceleration;
        // Sideways movement has stopped in this phase and the size of the drift now sets how fast
        // the splat widens. A splat created at x = 0 has no drift and so keeps its size while it
        // runs.
        const float wide = fabsf(d->driftX) * d->widening * dt;
        s->t.halfWidth += wide;
        s->t.halfHeight += wide;
    }
    return !(fabsf(s->t.x) > SCREEN_SPLAT_LIMIT || fabsf(s->t.y) > SCREEN_SPLAT_LIMIT);
}
