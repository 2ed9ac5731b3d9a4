// The shared effect routines.
#include "game/Effects/FxUtil/fxutil.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Light/light.h"
#include "game/characters/character.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_queries.h"
#include "game/characters/character_raycast.h"
#include "game/characters/character_status.h"
#include "game/characters/hit.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/objects/partmodel.h"
#include "game/particles/pad.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "game/player/view_shake.h"
#include "port_calltrace.h"

// Turns combat events into effects and attacks, mostly by filling parameter blocks on the stack
// and handing them to the light, particle, rumble, task and character modules. Nothing here keeps
// state of its own: results go to out pointers or into the character's brain. Points on a
// character come from its joint matrices, and where joints are missing a routine falls back to the
// character's position or does nothing. Player aim is reached from a character through its brain,
// so characters no player drives drop out of the aim routines early.
enum : s32 {
    FXUTIL_LIGHT_FLAGS = 3,       // timed, owns its light
    FXUTIL_LIGHT_NO_BEHAVIOUR = 255,
    FXUTIL_LIGHT_MASK = 255,
    FXUTIL_EJECT_MODEL = 37,
    FXUTIL_EJECT_FLAGS = 0x29E8,  // gravity, move, spin, life, handler set, lighting, fade
    FXUTIL_STOP_MESSAGE = 60,
    FXUTIL_SOURCE_BACK = 90,
    FXUTIL_AIM_MODE = 2,
};

// The offset is in the joint's own space and is used only when joint matrices exist. Without them
// both offset and joint are ignored, and the point is the character's position raised by height.
void fxutil_jointPoint(Character* ch, Vec3f* out, const Vec3f* offset, s32 joint, float height) {
    if (ch->joints != nullptr) {
        mtx_localToWorld(offset, out, (const FloatMatrix*)ch->joints + joint);
    } else {
        *out = {ch->posX, ch->posY + height, ch->posZ};
    }
}

static void fxutil_flashLight(const Vec3f* position, s32 red, s32 green, s32 blue, s32 radius, s32 timer, s32 ownerTag,
                              s32 list) {
    u8 params[6] = {FXUTIL_LIGHT_FLAGS, FXUTIL_LIGHT_NO_BEHAVIOUR, 0, 0, 0, 0};
    s16 t = (s16)timer;
    // Bytes 2 and 3 of the block hold the timer as a 16-bit value. Copying it avoids a misaligned
    // store through an s16 pointer, and a timer outside the s16 range would not survive the
    // narrowing above.
    memcpy(params + 2, &t, 2);
    const s32 at[3] = {(s32)position->x, (s32)position->y, (s32)position->z};
    light_create(params, at, radius, red, green, blue, FXUTIL_LIGHT_MASK, 0, 0, ownerTag, list);
}

void fxutil_flashLightA(const Vec3f* position, s32 ownerTag, s32 list) {
    // Radius and timer are drawn in separate statements because C++ leaves the order of argument
    // evaluation open; drawn inside the call, they could take their random values in either order.
    s32 radius = math_randomRange(20, 12);
    s32 timer = math_randomRange(4, 2);
    fxutil_flashLight(position, 255, 232, 171, radius, timer, ownerTag, list);
}

void fxutil_flashLightB(const Vec3f* position, s32 ownerTag, s32 list) {
    s32 radius = math_randomRange(34, 23);
    s32 timer = math_randomRange(20, 10);
    fxutil_flashLight(position, 255, 161, 162, radius, timer, ownerTag, list);
}

// Strikes halfway between a and b, each coordinate cut to a whole number: x values 10 and 15 give
// 12.5, passed as 12. No source point is given.
void fxutil_attackAtMidpoint(Character* ch, const Vec3f* a, const Vec3f* b, s32 attack) {
    s32 offset = ch->brain != nullptr ? ch->brain->moveHeadingOffset : 0;
    // The cast wraps the difference back into the signed 16-bit heading range: 0x7000 less an
    // offset of -0x2000 is 0x9000, which becomes -0x7000.
    s32 heading = (s16)(ch->heading - offset);
    character_attackAt(attack, character_slotOf(ch), heading, 0, (s32)((a->x + b->x) * 0.5f),
                       (s32)((a->y + b->y) * 0.5f), (s32)((a->z + b->z) * 0.5f), nullptr);
}

// Uses x and z only, so a vertical direction gives the same heading as +z: an angle of 0, less
// 0x4000, is -16384, and setting the low bit makes it -16383. That bit keeps the result from ever
// being 0, the value the callers here pass when they have no direction.
s32 fxutil_headingOf(const Vec3f* d) {
    s32 h = (s32)(atan2f(d->x, d->z) * MATH_RAD_TO_HEADING) - 0x4000;
    return (s16)(h | 1);
}

// Sends two attacks to the same point with one shared source. With a direction, the source lies 90
// times that vector behind the point: position (100, 50, 0) and direction (1, 0, 0) give (10, 50,
// 0), so a vector that is not unit length changes the distance. sizeCharacter counts only when
// direction is null, and then lifts the source by half its height; with neither, the source is the
// position itself.
void fxutil_attackAtPoint(const Vec3f* position, const Vec3f* direction, Character* ch, Character* sizeCharacter,
                          s32 attackA, s32 attackB, s32 mode) {
    s32 heading = 0;
    Vec3f source = *position;
    if (direction != nullptr) {
        heading = fxutil_headingOf(direction);
        source = {position->x - FXUTIL_SOURCE_BACK * direction->x, position->y - FXUTIL_SOURCE_BACK * direction->y,
                  position->z - FXUTIL_SOURCE_BACK * direction->z};
    } else if (sizeCharacter != nullptr) {
        s16 height = 0, radius = 0, side = 0;
        character_getBounds(sizeCharacter, &height, &radius, &side);
        source.y += height * 0.5f;
    }
    s32 slot = character_slotOf(ch);
    const s32 x = (s32)position->x, y = (s32)position->y, z = (s32)position->z;
    character_attackAt(attackA, slot, heading, mode, x, y, z, &source);
    character_attackAt(attackB, slot, heading, mode, x, y, z, &source);
}

// A single attack with mode 0 and no source point. The unnamed fourth parameter is ignored; the
// attack used is the last argument.
void fxutil_attackToward(const Vec3f* position, const Vec3f* direction, Character* ch, s32, s32 attack) {
    s32 heading = direction != nullptr ? fxutil_headingOf(direction) : 0;
    character_attackAt(attack, character_slotOf(ch), heading, 0, (s32)position->x, (s32)position->y,
                       (s32)position->z, nullptr);
}

// The direction is not normalised, so its length scales the launch speed: with a random unit in 0
// to 1, a vector of length 10 leaves at 1.99 to 3.04. Both direction and jointMatrix are used
// without a null check, while lightOwner may be null.
void fxutil_ejectModelParticle(const Vec3f* position, const Vec3f* direction, const void* jointMatrix,
                               Character* lightOwner, float size, s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    // Must come first: the assignments below overwrite chosen fields, and whatever they don't
    // touch keeps its default.
    burst_modelDefaults(&t);
    float px, py, pz, sx, sy, sz;
    // Only the rotation is kept from the matrix. Its position and scale land in locals that are
    // dropped, since the position comes from the argument and the scale is set to 1.
    mtx_decomposeJoint(jointMatrix, &px, &py, &pz, &t.rotation[0], &t.rotation[1], &t.rotation[2], &sx, &sy, &sz);
    t.rotation[0] += 180.0f;
    t.width = t.height = size * 0.042f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = position->x, t.position[1] = position->y, t.position[2] = position->z;
    float speed = 0.199f + 0.105f * math_randomUnit();
    t.velocity[0] = direction->x * speed, t.velocity[1] = direction->y * speed, t.velocity[2] = direction->z * speed;
    t.spin[0] = math_randomUnit() * 6.378f - 3.189f;
    t.spin[1] = 0.0f;
    t.spin[2] = math_randomUnit() * 6.378f - 3.189f;
    t.gravity = -(0.707f - 0.32f * math_randomUnit());
    t.flags = FXUTIL_EJECT_FLAGS;
    t.life = (s16)math_randomRange(28, 7);
    t.modelId = FXUTIL_EJECT_MODEL;
    t.handlerSet = 0;
    t.alpha = 255;
    t.motionHandler = 8;
    t.matrixHandler = 2;
    t.drawHook = -1;
    t.lightMode = 1;
    t.lightOwner = lightOwner;
    t.lightOwnerId = lightOwner != nullptr ? lightOwner->id : 0;
    t.fadeStart = 6;
    t.fadeRate = 42;
    partmodel_spawn(&t, 3, 255, 0, ownerTag, list);
}

// The particle starts at offsetA and flies towards offsetB, both carried through the same joint
// matrix. The gap between them is passed on unscaled, so offsets further apart throw it faster and
// equal offsets give it no velocity.
void fxutil_modelParticlesAlongBone(Character* ch, const Vec3f* offsetA, const Vec3f* offsetB, s32 joint, float size,
                                    s32 ownerTag, s32 list) {
    if (ch == nullptr || ch->joints == nullptr) return;
    const FloatMatrix* m = (const FloatMatrix*)ch->joints + joint;
    Vec3f a, b;
    mtx_localToWorld(offsetA, &a, m);
    mtx_localToWorld(offsetB, &b, m);
    Vec3f d = {b.x - a.x, b.y - a.y, b.z - a.z};
    fxutil_ejectModelParticle(&a, &d, m, ch, size, ownerTag, list);
}

void fxutil_stopTasksOfObject(Character* record) {
    // This block lives on the stack, so a receiver must copy what it needs during the broadcast
    // and not keep the pointer.
    struct {
        void* record;
        u32 tag;
    } data = {record, (u32)record->id};
    task_broadcast(&data, FXUTIL_STOP_MESSAGE);
}

void fxutil_shakeAllViews(const Vec3f* position, s32 preset, s32 ownerTag, s32 list, float nearDistance, float width,
                          float inverseWidth) {
    ViewShakePoint point = {{position->x, position->y, position->z}, nearDistance, width, inverseWidth};
    // The bound is the player count less one and is inclusive, so a value of 0 still shakes one
    // view.
    for (s32 n = 0; n <= playerCountMinusOne; n++) player_startViewShake(preset, n, &point, ownerTag, list);
}

void fxutil_rumbleAllPlayers(const Vec3f* position, s32 minimum, s32 range, s32 ownerTag, s32 list,
                             float nearDistance, float width, float inverseWidth) {
    // Drawn once before the loop, so every player's request carries the same duration.
    s32 timer = math_randomRange(minimum, range);
    for (s32 p = 0; p <= playerCountMinusOne; p++) {
        // Each request addresses one player through a single mask bit; player 2 gives 4.
        RumbleParams r = {1, 0, (s16)timer, 0, (u8)(1u << p), 0, 0};
        RumbleRequest* q = pad_startRumble(&r, (s32)sizeof(RumbleDistanceData), (u8)ownerTag, (u8)list);
        // A refused request skips this player only, and the others still get theirs.
        if (q == nullptr) continue;
        RumbleDistanceData d;
        memset(&d, 0, sizeof d);
        d.x = position->x, d.y = position->y, d.z = position->z;
        d.near = nearDistance, d.range = width, d.factor = inverseWidth;
        d.player = (u8)p;
        // The extra room was sized for exactly this struct in the call above, so the two sizes
        // must change together. The earlier clear means no uninitialised bytes are copied.
        memcpy(q->extra, &d, sizeof d);
    }
}

void fxutil_presetRingBurst(const Vec3f* position, s32 ownerTag, s32 list) {
    BurstRingParams r;
    // Fields not assigned below must read as zero, so this clear has to precede them.
    memset(&r, 0, sizeof r);
    r.yawMin = 0, r.yawRange = 255, r.pitchMin = -64, r.pitchRange = 74;
    r.countMin = 9, r.countRange = 3;
    r.centre = *position;
    r.ringAMin = 323.0f, r.ringARange = 214.0f;
    r.ringBMin = 203.0f, r.ringBRange = 263.0f;
    r.ringCMin = 677.0f, r.ringCRange = 895.0f;
    r.pieceMin = 7, r.pieceRange = 3;
    r.style = {45.0f, 0.602f, -1.732f, 1.512f, 15, 15, 100, 100, 12, 20, 0, {0, 0, 0}};
    burst_particleRingsRandom(&r, ownerTag, list);
}

void fxutil_flashRingBurst(const Vec3f* position, s32 ownerTag, s32 list) {
    fxutil_presetRingBurst(position, ownerTag, list);
    fxutil_flashLightB(position, ownerTag, list);
    float scale = 12.0f + 4.0f * math_randomUnit();
    float c = (float)(math_randomRange(200, 55));
    burst_modelParticlesScaled(position, ownerTag, list, scale, 1.641f, c, 0.0f);
}

// The aim line of a player character lives in its player's look record.
static PlayerLook* fxutil_lookOf(const Character* ch) {
    for (s32 n = 0; n <= playerCountMinusOne; n++) {
        Player* p = player_get(n);
        // The null test matters: without it, a character with no brain would match the first
        // player that has no behaviour.
        if (p->behaviour != nullptr && p->behaviour == ch->brain) return player_look(p);
    }
    return nullptr;
}

// Finds where the player's aim line crosses the plane through the chosen point with normal (a x b)
// x c. With that normal (0, 1, 0), a point at y 5, a line start at y 1 and a direction y of 0.5, t
// is 4 / 0.5 = 8. t is not clamped, so the result can lie behind the start. On an early return
// both refs are null and out and outDirection are left unwritten, so callers must test the refs.
void fxutil_aimLinePoint(Character* ch, const Vec3f* point, const Vec3f* a, const Vec3f* b, const Vec3f* c, Vec3f* out,
                         Vec3f* outDirection, Vec3f** outPointRef, Vec3f** outDirectionRef,
                         const Vec3f* overridePoint) {
    *outPointRef = nullptr;
    *outDirectionRef = nullptr;
    if (ch->joints == nullptr || ch->brain == nullptr) return;
    PlayerLook* look = fxutil_lookOf(ch);
    if (look == nullptr || !(ch->brain->aimMode == FXUTIL_AIM_MODE || ch->brain->aimFromView)) return;
    const Vec3f P = overridePoint != nullptr ? *overridePoint : *point;
    Vec3f ab, n;
    vec_cross(a, b, &ab);
    vec_cross(&ab, c, &n);
    const Vec3f O = {look->aimStart[0], look->aimStart[1], look->aimStart[2]};
    const Vec3f D = {look->aimDirection[0], look->aimDirection[1], look->aimDirection[2]};
    float nd = n.x * D.x + n.y * D.y + n.z * D.z;
    // A line parallel to the plane never meets it: its origin stands in.
    float t = nd == 0.0f ? 0.0f : (n.x * (P.x - O.x) + n.y * (P.y - O.y) + n.z * (P.z - O.z)) / nd;
    *out = {O.x + t * D.x, O.y + t * D.y, O.z + t * D.z};
    *outDirection = D;
    *outPointRef = out;
    *outDirectionRef = outDirection;
}

void fxutil_countShot(Character* ch) {
    CharacterBrain* b = ch->brain;
    if (b == nullptr) return;
    CharacterBrainMore* more = character_brainMore(b);
    // shotsLeft stops at 0, but shotCount below rises even when none are left.
    if (more->shotsLeft > 0) more->shotsLeft--;
    b->shotCount++;
}

// aimOut is optional and is filled whether or not the character has joints. The unnamed integer
// and float parameters are ignored.
void fxutil_muzzlePoint(Character* ch, Vec3f* out, Vec3f* aimOut, s32, float, const Vec3f* offset, s32 joint) {
    Vec3f point, dir;
    character_aimDirection(ch, &point, &dir);
    if (aimOut != nullptr) *aimOut = dir;
    if (ch->joints != nullptr) {
        mtx_localToWorld(offset, out, (const FloatMatrix*)ch->joints + joint);
        return;
    }
    float dx = 0.0f, dz = 1.0f;
    // An almost vertical aim has no usable horizontal part, and dividing by its length could mean
    // dividing by zero. The defaults then stand: aiming straight up puts the point 49 above the
    // position and 34 along +z.
    if (fabsf(dir.x) > 0.0001f || fabsf(dir.z) > 0.0001f) {
        float length = sqrtf(dir.x * dir.x + dir.z * dir.z);
        dx = dir.x / length, dz = dir.z / length;
    }
    *out = {ch->posX - dx * 34.0f, ch->posY + 49.0f, ch->posZ + dz * 34.0f};
}

// The aim point lies far along the player's look line, but the ray is cast from the muzzle towards
// it, so both meet at the far point although they start apart. With no brain or no matching
// player, the brain's aim and hit data stay as they were.
void fxutil_aimAtTarget(Character* ch, const FxWeaponMuzzle* weapon) {
    CharacterBrain* b = ch->brain;
    if (b == nullptr) return;
    Vec3f muzzle;
    fxutil_muzzlePoint(ch, &muzzle, nullptr, 0, 0.0f, &weapon->offset, weapon->joint);
    PlayerLook* look = fxutil_lookOf(ch);
    if (look == nullptr) return;
    for (s32 k = 0; k < 3; k++) b->aimPoint[k] = look->aimStart[k] + 9999.0f * look->aimDirection[k];
    b->aimValid = 1;
    float d[3] = {b->aimPoint[0] - muzzle.x, b->aimPoint[1] - muzzle.y, b->aimPoint[2] - muzzle.z};
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    RayHit* hit = (RayHit*)b->shotHit;
    if (length == 0.0f) {  // the muzzle is the target: nothing is hit
        hit->character = nullptr;
        hit->kind = RAYHIT_NONE;
        hit->distance = -1.0f;
    } else {
        // The ray takes a unit direction with its length apart, hence the zero test before these
        // divisions. The last argument has just the bit of the character's own slot set.
        character_raycast(ch, hit, 0, 0, muzzle.x, muzzle.y, muzzle.z, d[0] / length, d[1] / length, d[2] / length,
                          length, 0, RAY_NO_FILTER, 0, 1u << character_slotOf(ch));
    }
    // Comes last, once the aim point and the hit record have been brought up to date for this
    // shot.
    character_alertTarget(ch);
}

// The message to the objects of three kinds: which kinds is game data the
// port does not hold.
void fx_broadcastToKinds(void* block, s32 message) {
    (void)block, (void)message;
    port_left_out("fx_broadcastToKinds");
}

// The ground ring at joint 13 or 17: its flat effect's size and life and its
// model particles' model are game data the port does not hold (the ring's
// scatter row 0 spawns nothing), so nothing is made.
void fxutil_jointGroundRing(Character* ch, s32 side) {
    (void)ch, (void)side;
    port_left_out("fxutil_jointGroundRing");
}
