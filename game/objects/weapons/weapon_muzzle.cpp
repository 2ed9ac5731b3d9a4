// Muzzle sets and the pieces the weapon-fire members share: muzzle points on
// joints and attachments, the side muzzle, casings, smoke jets, lights,
// rumbles, the muzzle spike sprites and particles and the ray-cast filters 1
// to 3; the cutscene player's casing and smoke.
#include "game/objects/weapons/weapon_muzzle.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/core/math_random.h"
#include "game/particles/particle_presets.h"
#include "game/objects/burst_model.h"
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
#include "game/objects/burst_family.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/levels/attachment.h"
#include "game/objects/quad.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"

// Turns constant muzzle offsets, local to a joint or attachment, into world points and feeds them
// to the flash, smoke, casing, light, particle and rumble spawners. The usual path is offset
// table, joint matrix, a filled WeaponMuzzle, then the effect calls that read it. The matrix
// helpers do not test for a model, so a caller checks weapon_hasModel first, as the cutscene calls
// and weapon_riflePoints do. The tables are constant and nothing is kept between calls, but many
// effects draw from the random generator, so adding or moving a draw changes the results after it.
// The filters at the end stand apart and only answer whether a ray may hit a candidate.
enum : s32 {
    HIDDEN_BITS = 0xF,
    LIGHT_TIMED_OWNED = 3,
    LIGHT_NO_BEHAVIOUR = 255,
    SIDE_MUZZLE_REACH = 34,
    SIDE_MUZZLE_HEIGHT = 49,
    SPIKE_SPRITE = 95,
    SPIKE_VARIANT = 5,
    SPIKE_BUILDER = 27,
    SPIKE_FLAGS = 0x40CC0009,
    ATTACHMENT_SMOKE_JOINT = 0,
    CUTSCENE_MUZZLE_JOINT = 14,
    CUTSCENE_SMOKE_JOINT = 2,
    CUTSCENE_SMOKE_POINTS = 4,
    HAND_ATTACK_WORD = 0x8003A,
};

// ---- Muzzle sets (local offsets) ----

const Vec3f WeaponHandBarrel[4] = {{10, -102, 75}, {10, -151, 105}, {-1, -38, 38}, {-26, -23, 51}};
// The first point serves as the muzzle for weapon_handAttack, weapon_handAttackEvent and
// weapon_muzzleParticlesFromHand, so moving it shifts all three.
const Vec3f WeaponLongBarrel[2] = {{10, -121, 81}, {10, -155, 99}};
const Vec3f WeaponRifle[3] = {{7, -136, 45}, {7, -169, 51}, {7, 40, 13}};
// Indexed by hand. The second row is the first with x negated, apart from one z of 57 against 56,
// so a change to one hand normally needs its mirror in the other.
const WeaponHandSet WeaponTwoHands[2] = {
    {{3, -117, 27}, {3, -200, 27}, {-6, -38, 32}, {-31, -38, 56}, {3, 11, 27}},
    {{-4, -117, 27}, {-4, -200, 27}, {6, -38, 32}, {31, -38, 57}, {-4, 11, 27}},
};
const Vec3f WeaponLauncherAim[2] = {{-40, 0, 57}, {-40, 0, 160}};
const WeaponLauncherSet WeaponLauncher[2] = {{{17, 0, 570}, {17, 0, 700}}, {{-17, 0, 570}, {-17, 0, 700}}};
const Vec3f WeaponBlast[3] = {{-31, -6, 24}, {31, -6, 24}, {1, -51, 53}};

// Attachment 130: muzzle, light point, casing origin, casing aim, then the
// two sets of six flash points.
const Vec3f WeaponAttachment130[4] = {
    {9.574f, -124.071f, 91.024f}, {9.68f, -7.02f, 24.842f}, {1.424f, -6.436f, 24.478f}, {-14.876f, -6.436f, 24.478f}};
// weapon_muzzlePoints picks one whole set per shot, so the six points of a flash belong together
// and are not mixed between sets.
static const Vec3f Flash130[2][WEAPON_FLASH_POINTS] = {
    {{18.314f, -117.266f, 118.493f}, {37.24f, -128.404f, 100.666f}, {28.5f, -142.659f, 77.855f},
     {0.834f, -145.774f, 72.866f}, {-18.092f, -134.637f, 90.692f}, {-9.352f, -120.382f, 113.504f}},
    {{26.199f, -119.395f, 115.084f}, {37.703f, -133.087f, 93.171f}, {21.079f, -145.213f, 73.766f},
     {-7.051f, -143.646f, 76.273f}, {-18.555f, -129.954f, 98.186f}, {-1.93f, -117.828f, 117.591f}},
};
// Cutscene muzzle on joint 14: muzzle, barrel end, casing origin, casing aim.
static const Vec3f CutsceneMuzzle[4] = {{-108, -9, 85}, {-150, -9, 111}, {-32, 4, 40}, {-21, 15, 40}};
static const Vec3f CutsceneSmoke[CUTSCENE_SMOKE_POINTS] = {{17, 0, 90}, {-17, 0, 90}, {17, 0, 150}, {-17, 0, 150}};
// Start and end of the smoke line. They differ only in x, by -10.82, so the jet runs along the
// negative x axis of the attachment's joint.
static const Vec3f AttachmentSmoke[2] = {{-113.829f, -14.082f, 14.542f}, {-124.649f, -14.082f, 14.542f}};

// ---- Points ----

bool weapon_hasModel(const Character* ch) { return ch->joints != nullptr; }
// All four bits must be set: 0x1F counts as hidden, 0x0E does not.
bool weapon_isHidden(const Character* ch) { return (ch->visibility & HIDDEN_BITS) == HIDDEN_BITS; }

// Plain address arithmetic over an array of FloatMatrix, with no test of the joints pointer or the
// joint number. The character must have a model and the joint must not be negative, since the cast
// would turn it into a huge index.
const void* weapon_jointMatrix(const Character* ch, s32 joint) {
    return (const u8*)ch->joints + (u32)joint * sizeof(FloatMatrix);
}

void weapon_jointPoint(const Character* ch, s32 joint, const Vec3f* local, Vec3f* out) {
    mtx_localToWorld(local, out, weapon_jointMatrix(ch, joint));
}

// Any non-zero hand means the second one here, while weapon_twoHands uses the hand as a table
// index and so needs exactly 0 or 1.
s32 weapon_handJoint(s32 hand) { return hand == 0 ? WEAPON_HAND_JOINT : WEAPON_SECOND_HAND_JOINT; }
s32 weapon_launcherJoint(s32 hand) { return hand == 0 ? 2 : 4; }

// The offset is the horizontal aim turned a quarter and scaled to 34 units: an aim of (0, 0, 1)
// gives x -34 and z 0, an aim of (1, 0, 0) gives x 0 and z 34. The point is raised 49 units
// whatever the pitch of the aim.
void weapon_sideMuzzle(const Character* ch, const Vec3f* aim, Vec3f* out) {
    float ox = 0.0f, oz = (float)SIDE_MUZZLE_REACH;
    // An aim that is almost vertical has no usable horizontal length. Skipping the division then
    // keeps the default offset of 34 along z.
    if (fabsf(aim->x) > 0.0001f || fabsf(aim->z) > 0.0001f) {
        const float length = sqrtf(aim->x * aim->x + aim->z * aim->z);
        ox = -(float)SIDE_MUZZLE_REACH * aim->z / length;
        oz = (float)SIDE_MUZZLE_REACH * aim->x / length;
    }
    *out = {ch->posX + ox, ch->posY + (float)SIDE_MUZZLE_HEIGHT, ch->posZ + oz};
}

// The casing origin must already be in world space. The result is a difference of two points and
// is not normalised, so its length follows the spacing of the table's points.
static void weapon_casingFrom(WeaponMuzzle* m, const Vec3f& aim) {
    m->casingDirection = {aim.x - m->casingOrigin.x, aim.y - m->casingOrigin.y, aim.z - m->casingOrigin.z};
}

// Transforms the four points in one call. The fourth is only a target for the casing, so it lands
// in a local and is kept as a direction.
void weapon_handBarrel(const Character* ch, WeaponMuzzle* m) {
    const Vec3f* offsets[4] = {&WeaponHandBarrel[0], &WeaponHandBarrel[1], &WeaponHandBarrel[2],
                               &WeaponHandBarrel[3]};
    Vec3f aim;
    Vec3f* outs[4] = {&m->muzzle, &m->barrelEnd, &m->casingOrigin, &aim};
    mtx_localToWorldMany(offsets, outs, weapon_jointMatrix(ch, WEAPON_HAND_JOINT), 4);
    weapon_casingFrom(m, aim);
}

// An attachment of -1 takes the points from the character's own hand joint, which needs a model;
// another value looks them up on joint 0 of that attachment. On false the attachment was not found
// or its joints gave no positions, the casing direction was not written, and the outputs must not
// be used.
bool weapon_twoHands(Character* ch, s32 hand, s32 attachment, WeaponMuzzle* m, Vec3f* rear) {
    const WeaponHandSet& set = WeaponTwoHands[hand];
    const Vec3f* offsets[5] = {&set.muzzle, &set.barrelEnd, &set.casingOrigin, &set.casingAim, &set.rear};
    Vec3f aim;
    Vec3f* outs[5] = {&m->muzzle, &m->barrelEnd, &m->casingOrigin, &aim, rear};
    if (attachment != -1) {
        Attachment* a = attach_find(ch, attachment, 0);
        if (a == nullptr || character_jointWorldPositions(ch, a, 0, offsets, outs, 5) == 0) return false;
    } else {
        mtx_localToWorldMany(offsets, outs, weapon_jointMatrix(ch, weapon_handJoint(hand)), 5);
    }
    weapon_casingFrom(m, aim);
    return true;
}

// Without a model both points are the same spot 56 units above the character's position, so a
// caller cannot take a direction from their difference in that case.
void weapon_riflePoints(const Character* ch, Vec3f* muzzle, Vec3f* barrelEnd) {
    if (!weapon_hasModel(ch)) {
        *muzzle = {ch->posX, ch->posY + 56.0f, ch->posZ};
        *barrelEnd = *muzzle;
        return;
    }
    const Vec3f* offsets[2] = {&WeaponRifle[0], &WeaponRifle[1]};
    Vec3f* outs[2] = {muzzle, barrelEnd};
    mtx_localToWorldMany(offsets, outs, weapon_jointMatrix(ch, WEAPON_HAND_JOINT), 2);
}

Attachment* weapon_findMuzzleAttachment(Character* ch) { return attach_find(ch, WEAPON_MUZZLE_ATTACHMENT, 0); }

// Offsets and outputs are parallel arrays: entries 0 to 3 are muzzle, light point, casing origin
// and casing aim, entries 4 to 9 the flash points. flashPoints needs room for six. On 0 the casing
// direction is left unwritten.
s32 weapon_muzzlePoints(Vec3f* flashPoints, Vec3f* muzzle, Vec3f* casingOrigin, Vec3f* casingDirection,
                        Vec3f* lightPoint, Character* ch, Attachment* attachment) {
    // Drawn before the joint lookup, so a failed call uses up a random number too.
    const Vec3f* flash = Flash130[port_traced_random_next() & 1];
    const Vec3f* offsets[10];
    Vec3f casingAim;
    Vec3f* outs[10] = {muzzle, lightPoint, casingOrigin, &casingAim};
    for (s32 n = 0; n < 4; n++) offsets[n] = &WeaponAttachment130[n];
    for (s32 n = 0; n < WEAPON_FLASH_POINTS; n++) {
        offsets[4 + n] = &flash[n];
        outs[4 + n] = &flashPoints[n];
    }
    if (character_jointWorldPositions(ch, attachment, 0, offsets, outs, 10) == 0) return 0;
    *casingDirection = {casingAim.x - casingOrigin->x, casingAim.y - casingOrigin->y, casingAim.z - casingOrigin->z};
    return 1;
}

// ---- Effects ----

void weapon_ejectCasing(Character* ch, const WeaponMuzzle* m, s32 joint, s32 ownerTag, s32 list) {
    fxutil_ejectModelParticle(&m->casingOrigin, &m->casingDirection, weapon_jointMatrix(ch, joint), ch, 1.0f,
                              ownerTag, list);
}

// The jet gets its line twice over: from and to stay local to the joint, while the start is also
// passed as a world point. The -1 fills the argument where weapon_attachmentSmoke passes its
// attachment id.
void weapon_smokeJet(Character* ch, s32 joint, const Vec3f* from, const Vec3f* to, const WeaponSmoke* smoke,
                     s32 ownerTag, s32 list) {
    Vec3f at;
    weapon_jointPoint(ch, joint, from, &at);
    const float widthAndSpan[2] = {smoke->sizeA, smoke->sizeB};
    blood_spurtAtJoint(ch, joint, from, to, smoke->speed, widthAndSpan, smoke->count, smoke->alpha, &at,
                       smoke->viewMask, 0, -1, ownerTag, list);
}

// from and to are local offsets on the joint, not world points. Count is 6 to 9; a unit draw of
// 0.5 each time gives speed 494, sizeA 11.045 and sizeB 17.05.
void weapon_barrelSmoke(Character* ch, s32 joint, const Vec3f* from, const Vec3f* to, s32 ownerTag, s32 list) {
    WeaponSmoke smoke;
    smoke.count = 6 + (s32)(port_traced_random_next() & 3);
    smoke.speed = 359.0f + 270.0f * math_randomUnit();
    smoke.sizeA = (604.0f + 1001.0f * math_randomUnit()) * 0.01f;
    smoke.sizeB = (141.0f + 59.0f * math_randomUnit()) * 0.1f;
    smoke.alpha = 255;
    weapon_smokeJet(ch, joint, from, to, &smoke, ownerTag, list);
}

void weapon_light(const Vec3f* point, s32 timer, s32 size, s32 red, s32 green, s32 blue, s32 ownerTag, s32 list) {
    u8 params[6] = {LIGHT_TIMED_OWNED, LIGHT_NO_BEHAVIOUR, 0, 0, 0, 0};
    const s16 t = (s16)timer;
    // The timer is a 16-bit value stored in bytes 2 and 3 of a byte array; memcpy avoids a
    // misaligned or wrongly typed write.
    memcpy(params + 2, &t, 2);
    // Coordinates lose their fraction toward zero, 12.9 becoming 12 and -12.9 becoming -12, and
    // must fit in 16 bits.
    const s32 at[3] = {(s32)(s16)point->x, (s32)(s16)point->y, (s32)(s16)point->z};
    light_create(params, at, size, red, green, blue, 255, 0, 0, ownerTag, list);
}

// Does nothing for a character without a player. ch itself must not be null; weapon_rumbleOwner
// tests that before calling.
void weapon_rumble(Character* ch, s32 timer, s32 level) {
    if (ch->player == nullptr) return;
    RumbleParams r = {};
    r.flags = 1;
    r.timer = (s16)timer;
    r.level = (u8)level;
    // One bit per player: number 2 gives mask 4. Numbers above 7 would fall out of the byte.
    r.playerMask = (u8)(1u << ((const Player*)ch->player)->playerNumber);
    r.hook = -1;
    pad_startRumble(&r, 0, 255, 1);
}

void weapon_rumbleOwner(Character* ch) {
    if (ch == nullptr || ch->player == nullptr) return;
    // Timer 13 to 20. Drawing it in its own statement fixes its place before the level draw, as
    // the order in which call arguments are evaluated is not defined.
    const s32 timer = 13 + (s32)(port_traced_random_next() & 7);
    weapon_rumble(ch, timer, 6 + (s32)math_randomBelow(3));
}

// A view mask with the character's own player taken out: player 2 gives 251. Without a player all
// eight bits stay set.
s32 weapon_viewsBut(const Character* ch) {
    if (ch->player == nullptr) return 255;
    return 255 & ~(1 << ((const Player*)ch->player)->playerNumber);
}

void weapon_warmLight(const Vec3f* point, s32 ownerTag, s32 list) {
    const s32 timer = 3 + (s32)math_randomBelow(3);
    weapon_light(point, timer, 6 + (s32)(port_traced_random_next() & 1), 255, 232, 171, ownerTag, list);
}

// Uses the same ranges and order of draws as weapon_barrelSmoke, but the line is on an
// attachment's joint and the caller supplies the world point.
void weapon_attachmentSmoke(Character* ch, const Vec3f* point, s32 attachmentId, s32 ownerTag, s32 list) {
    const s32 count = 6 + (s32)(port_traced_random_next() & 3);
    const float speed = 359.0f + 270.0f * math_randomUnit();
    const float sizeA = (604.0f + 1001.0f * math_randomUnit()) * 0.01f;
    const float sizeB = (141.0f + 59.0f * math_randomUnit()) * 0.1f;
    const float widthAndSpan[2] = {sizeA, sizeB};
    blood_spurtAtJoint(ch, ATTACHMENT_SMOKE_JOINT, &AttachmentSmoke[0], &AttachmentSmoke[1], speed, widthAndSpan,
                       count, 255, point, 255, 0, attachmentId, ownerTag, list);
}

void weapon_muzzleSprites(const Vec3f* muzzle, const Vec3f* flashPoints, s32 ownerTag, s32 list) {
    // Drawn once outside the loop so that the six spikes of one flash share a light level, 3 to 6.
    const s32 lightLevel = (s32)(port_traced_random_next() & 3) + 3;
    for (s32 n = 0; n < WEAPON_FLASH_POINTS; n++) {
        FxSpriteTemplate t;
        memset(&t, 0, sizeof t);
        t.spriteId = SPIKE_SPRITE;
        t.variant = SPIKE_VARIANT;
        t.renderPreset = 3;
        t.combinePreset = 34;
        t.life = (s16)(3 + (port_traced_random_next() & 3));
        t.colour[0] = t.colour[1] = t.colour[2] = t.colour[3] = 255;
        t.halfWidth = 5.0f + 11.1f * math_randomUnit();
        t.halfHeight = 2.483f + 0.999f * math_randomUnit();
        t.position = *muzzle;
        // The rotation field carries the flash point here, not angles: each spike has the muzzle
        // as its position and its own flash point as the second point.
        t.rotation = flashPoints[n];
        t.flags = SPIKE_FLAGS;
        // The draw adds 0 to 155, so the sum reaches 255 at most and fits the byte.
        t.alpha = (u8)(100 + math_randomBelow(156));
        t.brightness = 255;
        t.envMode = 7;
        t.viewMask[0] = 255;
        t.lightParam = (u32)lightLevel;
        const s32 imageFlags = (port_traced_random_next() & 1) ? 3 : 1;
        fxsprite_create(&t, nullptr, 0, 0, 0, SPIKE_BUILDER, imageFlags, 0, 0, 0, ownerTag, list);
    }
}

// The sprite particles' shared look: white, full brightness, no hooks.
void weapon_particleBlock(ParticleTemplate* t) {
    // Clears the whole template, so this call must come before a caller sets its own fields. The
    // hooks need an explicit -1 afterwards because the clear leaves them at 0.
    memset(t, 0, sizeof *t);
    t->colour1[0] = t->colour1[1] = t->colour1[2] = t->colour1[3] = 255;
    t->colour2[0] = t->colour2[1] = t->colour2[2] = 255;
    t->alpha = 255;
    t->brightness = 255;
    t->behaviourHook = t->deathHook = t->preDrawHook = -1;
}

// Only the yaw of the direction steers the spray; the particles leave close to level whatever the
// aim's pitch. Each call spawns 10 to 18 of them.
void weapon_muzzleParticles(const Vec3f* muzzle, const Vec3f* direction, s32 ownerTag, s32 list) {
    float yawDeg, pitchDeg;
    vec_toYawPitchDegrees(direction, &yawDeg, &pitchDeg);
    const s32 aimYaw = (s32)(yawDeg * MATH_DEG_TO_BYTE_ANGLE);
    const s32 count = 10 + (s32)math_randomBelow(9);
    for (s32 n = 0; n < count; n++) {
        ParticleTemplate t;
        weapon_particleBlock(&t);
        // Angles are in 256ths of a turn. Yaw and pitch are both offset by half a turn, give or
        // take 10, and the two reversals cancel: with aimYaw 64 and both draws 10, yaw is -64 and
        // pitch -128, both sine and flat are -1, and x is +speed, as for yaw 64. The spread is
        // about 14 degrees each way.
        const s32 yaw = aimYaw - 138 + (s32)math_randomBelow(21);
        const s32 pitch = -138 + (s32)math_randomBelow(21);
        const float speed = 20.0f + 20.0f * math_randomUnit();
        const float flat = math_cosByte((u32)pitch & 0xFF);
        t.velocity = {math_sinByte((u32)yaw & 0xFF) * flat * speed, math_sinByte((u32)pitch & 0xFF) * speed,
                      math_cosByte((u32)yaw & 0xFF) * flat * speed};
        t.sizeX = t.sizeY = 75.0f + 155.0f * math_randomUnit();
        t.life = (s16)(10 + math_randomBelow(13));
        // The sum is -101 to -1 and wraps in the byte to 155 to 255, so the particles start fairly
        // opaque.
        t.alpha = (u8)(-101 + (s32)math_randomBelow(101));
        t.sprite = (u8)(port_traced_random_next() & 3);
        t.gravity = -0.657f + 0.621f * math_randomUnit();
        t.position = *muzzle;
        t.flags = PARTICLE_MOVES | PARTICLE_GRAVITY | PARTICLE_AGES;
        // Two separate draws give four possible orientations of the sprite.
        if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
        if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
        particle_spawnFromTemplate(&t, 1, nullptr, 0, ownerTag, list);
    }
}

void weapon_handAttack(Character* ch, Vec3f* muzzleOut, Vec3f* aimOut) {
    // Must run first, as it fills the muzzle that the attack then takes for both of its points.
    // The aim is only handed back to the caller.
    fxutil_muzzlePoint(ch, muzzleOut, aimOut, 0, 0.0f, &WeaponLongBarrel[0], WEAPON_HAND_JOINT);
    fxutil_attackAtMidpoint(ch, muzzleOut, muzzleOut, HAND_ATTACK_WORD);
}

// The hand attack of a character's pending event (hand 0 or 1): the muzzle
// of the long barrel on that hand, the aim point 9999 units along the aim
// kept in the behaviour record, the ray into its shot record and the alert of
// the character hit.
void weapon_handAttackEvent(Character* ch, s32 hand) {
    // weapon_handJoint would map any other number to the second hand, so the range is tested here.
    if (hand != 0 && hand != 1) return;
    const FxWeaponMuzzle weapon = {WeaponLongBarrel[0], weapon_handJoint(hand)};
    fxutil_aimAtTarget(ch, &weapon);
}

// Muzzle particles along the character's hand direction, from the muzzle of
// its weapon hand.
void weapon_muzzleParticlesFromHand(Character* ch) {
    Vec3f muzzle, aim;
    fxutil_muzzlePoint(ch, &muzzle, &aim, 0, 0.0f, &WeaponLongBarrel[0], WEAPON_HAND_JOINT);
    weapon_muzzleParticles(&muzzle, &aim, OBJECT_NO_OWNER, 1);
}

// ---- The cutscene player's effect-only calls ----

void weapon_cutsceneCasing(Character* ch, s32 ownerTag, s32 list) {
    // Joint matrices are read directly below, so a character without a model gets no effect.
    if (!weapon_hasModel(ch)) return;
    WeaponMuzzle m;
    const Vec3f* offsets[4] = {&CutsceneMuzzle[0], &CutsceneMuzzle[1], &CutsceneMuzzle[2], &CutsceneMuzzle[3]};
    Vec3f aim;
    Vec3f* outs[4] = {&m.muzzle, &m.barrelEnd, &m.casingOrigin, &aim};
    mtx_localToWorldMany(offsets, outs, weapon_jointMatrix(ch, CUTSCENE_MUZZLE_JOINT), 4);
    weapon_casingFrom(&m, aim);
    // The smoke takes the local table points because the jet transforms them itself, while the
    // casing uses the world points just computed. Both must name the same joint.
    weapon_barrelSmoke(ch, CUTSCENE_MUZZLE_JOINT, &CutsceneMuzzle[0], &CutsceneMuzzle[1], ownerTag, list);
    weapon_ejectCasing(ch, &m, CUTSCENE_MUZZLE_JOINT, ownerTag, list);
}

void weapon_cutsceneSmoke(Character* ch, s32 point, s32 ownerTag, s32 list) {
    // point comes from the caller and indexes a table of four, so values outside 0 to 3 are
    // ignored.
    if (!weapon_hasModel(ch) || point < 0 || point >= CUTSCENE_SMOKE_POINTS) return;
    Vec3f at;
    weapon_jointPoint(ch, CUTSCENE_SMOKE_JOINT, &CutsceneSmoke[point], &at);
    const s32 count = 4 + (s32)math_randomBelow(3);
    for (s32 n = 0; n < count; n++) {
        ParticleTemplate t;
        weapon_particleBlock(&t);
        t.alpha = (u8)(100 + math_randomBelow(156));
        t.sizeX = 2.0f + math_randomUnit();
        t.sizeY = 28.0f + 14.0f * math_randomUnit();
        t.position = at;
        t.life = 30;
        // Without the moving flag the 4 to 6 overlapping puffs stay at the chosen point and fade
        // over their life.
        t.flags = PARTICLE_AGES | PARTICLE_FADES;
        particle_spawnFromTemplate(&t, 1, nullptr, 0, ownerTag, list);
    }
}

// ---- Ray-cast filters 1 to 3 ----

s32 weapon_filterNotKind152(Character* candidate, Character*, s32) { return candidate->kind != 152; }

// Rejects three kinds whoever the shooter is; the shooter itself is not excluded unless it is one
// of them.
s32 weapon_filterNotAllies(Character* candidate, Character*, s32) {
    return candidate->kind != 116 && candidate->kind != 90 && candidate->kind != 122;
}

// The argument points at a list {count, characters...}.
s32 weapon_filterNotListed(Character* candidate, Character* shooter, s32 argument) {
    if (candidate == shooter || candidate->classId == 0 || candidate->kind == 0) return 0;
    // The argument is a 32-bit address, and the list stores its characters as 32-bit addresses
    // too, so the block and the characters must lie in the low 4 GB. A block {2, A, B} refuses A
    // and B.
    const u32* block = (const u32*)(uintptr_t)(u32)argument;
    if (block == nullptr) return 1;
    for (u32 n = 0; n < block[0]; n++)
        if ((Character*)(uintptr_t)block[1 + n] == candidate) return 0;
    return 1;
}

