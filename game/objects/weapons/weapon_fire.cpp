// The members of the weapon-fire family. Each one: count the shot, find the
// aim and the muzzle, fire (a WeaponShot record filled field by field and
// handed to shot_fire), then the muzzle effects when the character is drawn.
// The random draws of a shot come in the order of shot_fire's arguments:
// half-width, length, alpha.
#include "game/objects/weapons/weapon_fire.h"

#include <cmath>
#include <cstring>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/core/math_random.h"
#include "game/particles/particle_presets.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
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
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/characters/character_raycast.h"
#include "game/characters/hit.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/character_fx_tasks.h"
#include "game/objects/burst_family.h"
#include "game/objects/weapons/weapon_muzzle.h"
#include "game/levels/level_setup.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/charfx.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

// Turns a character's use of a weapon into tracers, model shots, close attacks and muzzle effects.
// A tracer member starts a WeaponShot with weapon_shotDefaults, changes the fields that differ,
// and passes it to weapon_shoot, which makes the one call to shot_fire. The model-shot members go
// to fx_spawnAimedModelParticles instead. Where a member tests weapon_isHidden, the test guards
// only light, casing, sprites and smoke, so a hidden character still fires, is counted and does
// damage. Random numbers are drawn in statement order, so moving a draw changes the values that
// later ones get.
enum : s32 {
    SHOT_SPEED = 300,
    SHOT_MAX_TIME = 50,
    SHOT_ATTACK_JOINTS = 53,
    SHOT_ATTACK_STANDARD = 26,
    SHOT_ATTACK_RIFLE_MAP43 = 39,
    BURST_ATTACK = 30,
    BURST_ATTACK_MAP43 = 40,
    MAP_RIFLE_MODE = 43,
    KIND_FILTERED_SHOOTER = 152,
    FILTER_NOT_KIND_152 = 1,
    HAND_ATTACK_WORD = 0x8003A,
    POINT_BLANK_FLAGS = 0x60000,
    SPREAD_SPEED = 130,
    SPREAD_MAX_TIME = 100,
    SPREAD_END_HANDLER = 3,
    SPREAD_AIM_JOINT = 2,
    BLAST_JOINT = 5,
    BLAST_POINTS = 3,
    BLAST_PARTICLE_HOOK = 39,
    BLAST_PARTICLE_FLAGS = 0x4C000,
    MODEL_SHOT_SOUND = 807,
    AIM_LINK_KIND = 27,  // the character's aim ray task
};

// The inverse is written out as 1/54 at both calls that use this speed, so the two have to be
// changed together.
static const float MODEL_SHOT_SPEED = 54.000004f;
static const float MODEL_SHOT_MAX_TIME = 300.0f;
static const float HAND_PAIR_MAX_TIME = 500.0f;

// ---- The shot record ----

void weapon_shotDefaults(WeaponShot* s, Character* shooter) {
    // Clearing leaves the three line pointers null, and the precise test, fly-by chance and unit
    // flag at 0. A member must still set the muzzle and either a direction or the aim pair;
    // without a line shot_fire returns null.
    memset(s, 0, sizeof *s);
    s->shooter = shooter;
    s->speed = (float)SHOT_SPEED;
    // Must follow the speed: shot_trace turns distance into time with the inverse, and
    // shot_checkCharacters turns time back into distance with the speed.
    s->inverseSpeed = 1.0f / (float)SHOT_SPEED;
    s->maxTime = (float)SHOT_MAX_TIME;
    s->traceNow = 1;
    s->hitsCharacters = 1;
    s->notifyProp = 1;
    s->runEndHandler = 1;
    s->endHandler = 0;
    s->attackCode = SHOT_ATTACK_JOINTS;
    s->viewMask = 255;
    s->characterFilter = RAY_NO_FILTER;
}

// Half-width 25 + 10r, then the length and the alpha of the member.
static void weapon_shotDraws(WeaponShot* s, float lengthMin, float lengthRange, s32 alphaMin, s32 alphaRange) {
    // Separate statements fix the order of the draws; inside one argument list the language would
    // leave it open.
    s->halfWidth = 25.0f + 10.0f * math_randomUnit();
    s->length = lengthMin + lengthRange * math_randomUnit();
    // The minimum and range of each caller add up to 255, the most a byte holds.
    s->alpha = (u8)math_randomRange(alphaMin, alphaRange);
}

FxSprite* weapon_shoot(const WeaponShot* s, s32 ownerTag, s32 list) {
    // Fixes three arguments of shot_fire: no pre-advance, no preset hit and no extra bytes. The
    // line pointers are read only during this call, so they may point at the caller's locals.
    return shot_fire(&s->muzzle, s->direction, s->aimOrigin, s->aimDirection, s->speed, s->inverseSpeed,
                     s->halfWidth, s->length, s->maxTime, 0.0f, s->aimDirectionIsUnit, nullptr, s->alpha, s->shooter,
                     s->traceNow, s->hitsCharacters, s->preciseTest, s->flybyChance, s->notifyProp,
                     s->runEndHandler, s->endHandler, s->attackCode, s->viewMask, s->characterFilter, 0, ownerTag,
                     list);
}

static bool weapon_normalise(Vec3f* v) {
    const float length = sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
    // Only a length of exactly zero fails, and the vector is then left as it was, so a caller can
    // go on with its old value.
    if (length == 0.0f) return false;
    v->x /= length, v->y /= length, v->z /= length;
    return true;
}

// The player's aim line through the muzzle's plane replaces the aim, when the
// character aims with a player's view.
static void weapon_playerAim(Character* ch, const Vec3f* muzzle, const Vec3f* aim, Vec3f* origin, Vec3f* direction) {
    static const Vec3f up = {0.0f, 1.0f, 0.0f};
    Vec3f point, dir;
    Vec3f *pointRef, *dirRef;
    fxutil_aimLinePoint(ch, muzzle, aim, &up, &up, &point, &dir, &pointRef, &dirRef, nullptr);
    // Both references must come back set for the line to count. Otherwise origin and direction
    // keep what the caller put there, so they have to be filled beforehand.
    if (pointRef == nullptr || dirRef == nullptr) return;
    *origin = point;
    *direction = dir;
}

// ---- weapon_fireFromJoints: the pattern of the family ----

void weapon_fireFromJoints(Character* ch, s32 ownerTag, s32 list) {
    fxutil_countShot(ch);
    Vec3f aimPoint, aim;
    character_aimDirection(ch, &aimPoint, &aim);
    WeaponMuzzle m;
    const bool model = weapon_hasModel(ch);
    // Without a model only the muzzle is set here and the rest of m is not filled. The return
    // after the shot keeps the casing from reading it.
    if (model) weapon_handBarrel(ch, &m);
    else weapon_sideMuzzle(ch, &aim, &m.muzzle);

    WeaponShot s;
    weapon_shotDefaults(&s, ch);
    s.muzzle = m.muzzle;
    // With a plain direction and no aim pair the trace starts at the muzzle itself, and shot_fire
    // does the normalising.
    s.direction = &aim;
    weapon_shotDraws(&s, 400.0f, 200.0f, 100, 155);
    weapon_shoot(&s, ownerTag, list);

    if (!model || weapon_isHidden(ch)) return;
    fxutil_flashLightA(&m.muzzle, ownerTag, list);
    weapon_ejectCasing(ch, &m, WEAPON_HAND_JOINT, ownerTag, list);
    // The low bit of the draw lets about half of the shots smoke.
    if (port_traced_random_next() & 1)
        weapon_barrelSmoke(ch, WEAPON_HAND_JOINT, &WeaponHandBarrel[0], &WeaponHandBarrel[1], ownerTag, list);
}

// ---- attachment 130: the traced shot and the model shot ----

// The muzzle, casing and flash points of attachment 130 and the aim, with the
// player's aim line applied; the side muzzle without a model or points.
struct Aim130 {
    Vec3f flash[WEAPON_FLASH_POINTS], muzzle, casingOrigin, casingDirection, lightPoint;
    Vec3f aim, origin, direction;
    // points tells whether the flash, casing and light fields were filled; corrected tells whether
    // the player's aim line moved the origin off the muzzle.
    bool points, corrected;
};

static void weapon_aim130(Character* ch, Attachment* a, Aim130* m) {
    Vec3f aimPoint;
    character_aimDirection(ch, &aimPoint, &m->aim);
    // The && keeps weapon_muzzlePoints from running without a model. If either part fails, the
    // muzzle comes from the side of the character and the other points must not be used.
    m->points = weapon_hasModel(ch) && weapon_muzzlePoints(m->flash, &m->muzzle, &m->casingOrigin,
                                                           &m->casingDirection, &m->lightPoint, ch, a) != 0;
    if (!m->points) weapon_sideMuzzle(ch, &m->aim, &m->muzzle);
    m->origin = m->muzzle, m->direction = m->aim;
    weapon_normalise(&m->direction);
    // Kept because weapon_playerAim does not return whether it replaced the line. The comparison
    // is exact and looks at the origin alone, so a change of direction by itself does not count as
    // corrected.
    const Vec3f before = m->origin;
    weapon_playerAim(ch, &m->muzzle, &m->aim, &m->origin, &m->direction);
    m->corrected = before.x != m->origin.x || before.y != m->origin.y || before.z != m->origin.z;
}

static void weapon_effects130(Character* ch, Attachment* a, const Aim130* m, s32 ownerTag, s32 list) {
    // After the side-muzzle fallback only the muzzle is valid, so the casing, light and flash
    // points must not be read.
    if (!m->points || weapon_isHidden(ch)) return;
    fxutil_flashLightA(&m->lightPoint, ownerTag, list);
    fxutil_ejectModelParticle(&m->casingOrigin, &m->casingDirection, weapon_jointMatrix(ch, a->joint), ch, 1.0f,
                              ownerTag, list);
    weapon_muzzleSprites(&m->muzzle, m->flash, ownerTag, list);
}

void weapon_fireTracedShot(Character* ch, s32 ownerTag, s32 list) {
    Attachment* a = weapon_findMuzzleAttachment(ch);
    // Leaves before the count, so a character without the attachment uses up no shot.
    if (a == nullptr) return;
    fxutil_countShot(ch);
    Aim130 m;
    weapon_aim130(ch, a, &m);

    WeaponShot s;
    weapon_shotDefaults(&s, ch);
    s.muzzle = m.muzzle;
    // The trace runs along the aim line, while the tracer leaves the muzzle toward the point that
    // line hit.
    s.aimOrigin = &m.origin;
    s.aimDirection = &m.direction;
    // weapon_aim130 has normalised the character's own aim, so shot_fire may take the direction as
    // it is.
    s.aimDirectionIsUnit = 1;
    s.preciseTest = 1;
    // Compared with a random byte, 1 means one shot in 256.
    s.flybyChance = 1;
    // A hit prop is not reported to the level, but the end handler still runs.
    s.notifyProp = 0;
    s.attackCode = game_multiplayer ? SHOT_ATTACK_JOINTS : SHOT_ATTACK_STANDARD;
    // The filter is applied three times: in the missed-character mask, in the trace and in each
    // step of the flight.
    s.characterFilter = (s8)(ch->kind == KIND_FILTERED_SHOOTER ? (s32)FILTER_NOT_KIND_152 : (s32)RAY_NO_FILTER);
    weapon_shotDraws(&s, 600.0f, 200.0f, 100, 155);
    weapon_shoot(&s, ownerTag, list);
    weapon_effects130(ch, a, &m, ownerTag, list);
}

void weapon_fireModelShot(Character* ch, s32 ownerTag, s32 list) {
    Attachment* a = weapon_findMuzzleAttachment(ch);
    if (a == nullptr) return;
    fxutil_countShot(ch);
    Aim130 m;
    weapon_aim130(ch, a, &m);
    // The player's aim point, when there is one, is the shot's target.
    const Vec3f* target = m.corrected ? &m.origin : nullptr;
    // Gives 807 to 811, the sounds in the first five rows of shot_flybys.
    const s32 sound = MODEL_SHOT_SOUND + (s32)math_randomBelow(5);
    // Bypasses shot_fire. The target pointer and the flag that goes with it must agree, so both
    // follow from m.corrected.
    fx_spawnAimedModelParticles(&m.muzzle, &m.direction, nullptr, target, MODEL_SHOT_SPEED, 1.0f / 54.0f,
                                MODEL_SHOT_MAX_TIME, target != nullptr, nullptr, ch, 1, 1, 1, 0,
                                SHOT_ATTACK_STANDARD, FILTER_NOT_KIND_152, sound, 0, ownerTag, list);
    weapon_effects130(ch, a, &m, ownerTag, list);
}

// ---- the long barrel: a point-blank hand weapon ----

void weapon_fireFromHand(Character* ch, s32 pointBlank, s32 traceHit, s32 ownerTag, s32 list) {
    fxutil_countShot(ch);
    Vec3f muzzle, aim;
    weapon_handAttack(ch, &muzzle, &aim);
    if (traceHit) {
        // Works on a copy because the length of aim is needed further down, where the point-blank
        // attacks lie at fractions of it.
        Vec3f d = aim;
        if (weapon_normalise(&d)) {
            RayHit hit;
            // This ray is given a length of 2000, while the one in weapon_fireSpread passes 0
            // there.
            character_raycast(ch, &hit, 0, 0, muzzle.x, muzzle.y, muzzle.z, d.x, d.y, d.z, 2000.0f, 0, RAY_NO_FILTER,
                              0, 0);
            // The brain's copy and character_applyShot both get the record whatever its kind, a
            // miss included.
            if (ch->brain != nullptr) memcpy(ch->brain->shotHit, &hit, sizeof hit);
            character_applyShot(ch, &hit, 16);
        }
    }
    // Guards effects only; the trace above and the attacks below take place without a model too.
    if (weapon_hasModel(ch) && !weapon_isHidden(ch)) {
        fxutil_flashLightA(&muzzle, ownerTag, list);
        WeaponSmoke smoke;
        // The draws give a count of 4 to 6, a speed of 780 to 1230, sizeA of 32 to 54 and sizeB of
        // 4.8 to 8.2.
        smoke.count = 4 + (s32)math_randomBelow(3);
        smoke.speed = 780.0f + 450.0f * math_randomUnit();
        smoke.sizeA = (320.0f + 220.0f * math_randomUnit()) * 0.1f;
        smoke.sizeB = (4800.0f + 3400.0f * math_randomUnit()) * 0.001f;
        smoke.alpha = 255;
        weapon_smokeJet(ch, WEAPON_HAND_JOINT, &WeaponLongBarrel[0], &WeaponLongBarrel[1], &smoke, ownerTag, list);
        weapon_muzzleParticles(&muzzle, &aim, ownerTag, list);
    }
    if (pointBlank) {
        // These are fractions of aim's length: if aim is 1000 long, the attacks lie 88, 383 and
        // 810 units out from the muzzle. Both tables are read with the same index, so attack 50
        // belongs to the nearest point.
        static const float reach[3] = {0.088f, 0.383f, 0.81f};
        static const s32 attacks[3] = {50, 48, 49};
        const s32 heading = fxutil_headingOf(&aim);
        for (s32 n = 0; n < 3; n++)
            character_attackAt(attacks[n] | POINT_BLANK_FLAGS, character_slotOf(ch), heading, 0,
                               (s32)(muzzle.x + aim.x * reach[n]), (s32)(muzzle.y + aim.y * reach[n]),
                               (s32)(muzzle.z + aim.z * reach[n]), nullptr);
    }
    // Drawn ahead of the call so that the timer takes its random number before the strength. The
    // timer is 20 to 30, the strength 7 or 8.
    const s32 timer = 20 + (s32)math_randomBelow(11);
    weapon_rumble(ch, timer, 7 + (s32)math_randomBelow(2));
}

// ---- the two hands ----

void weapon_fireAimed(Character* ch, s32 hand, s32 scripted, s32 attachment, s32 ownerTag, s32 list) {
    // hand is used as an index into WeaponTwoHands, so other values must not get through.
    if (hand != 0 && hand != 1) return;
    const bool model = weapon_hasModel(ch);
    if (scripted && !model) return;  // the scripted aim runs through the joints
    fxutil_countShot(ch);
    Vec3f aimPoint, aim;
    character_aimDirection(ch, &aimPoint, &aim);
    WeaponMuzzle m;
    Vec3f rear;
    bool points = model;
    // The points can be refused even with a model. An unscripted shot then falls back to the side
    // muzzle, while a scripted one gives up, as it needs rear; it has been counted by then.
    if (model) points = weapon_twoHands(ch, hand, attachment, &m, &rear);
    if (!points) {
        if (scripted) return;
        weapon_sideMuzzle(ch, &aim, &m.muzzle);
    }
    Vec3f origin = m.muzzle, direction = aim;
    // The scripted line runs from rear through the muzzle and takes the place of the character's
    // aim.
    if (scripted) {
        origin = rear;
        direction = {m.muzzle.x - rear.x, m.muzzle.y - rear.y, m.muzzle.z - rear.z};
    }
    // Two points that coincide give no direction, so the character's aim steps in, and it is not
    // normalised here. The unit flag therefore stays 0 and shot_fire normalises.
    if (!weapon_normalise(&direction)) direction = aim;
    weapon_playerAim(ch, &m.muzzle, &aim, &origin, &direction);

    WeaponShot s;
    weapon_shotDefaults(&s, ch);
    s.muzzle = m.muzzle;
    s.aimOrigin = &origin;
    s.aimDirection = &direction;
    // A scripted shot is for show: with traceNow 0 shot_trace lets it fly for the full maxTime and
    // clears both end bits, so the default runEndHandler has no effect, and no character is tested
    // in flight.
    s.traceNow = s.hitsCharacters = s.preciseTest = s.notifyProp = scripted ? 0 : 1;
    // 8 of 256 random bytes pass, one shot in 32.
    s.flybyChance = 8;
    s.attackCode = SHOT_ATTACK_STANDARD;
    weapon_shotDraws(&s, 400.0f, 150.0f, 100, 155);
    weapon_shoot(&s, ownerTag, list);

    const s32 timer = 11 + (s32)math_randomBelow(11);
    // Comes before the exits below, so the rumble is asked for even when the points are missing or
    // the character is hidden.
    weapon_rumble(ch, timer, 8);
    if (!points || weapon_isHidden(ch)) return;
    const s32 joint = weapon_handJoint(hand);
    // A scripted shot lights up each time and only its casing is drawn for. An unscripted one
    // draws for light and casing separately, so either can appear alone.
    if (scripted) {
        fxutil_flashLightA(&m.muzzle, ownerTag, list);
        if (port_traced_random_next() & 1) weapon_ejectCasing(ch, &m, joint, ownerTag, list);
    } else if (playerCountMinusOne < 1) {
        // Split screens leave the flash and the casing out.
        if (port_traced_random_next() & 1) fxutil_flashLightA(&m.muzzle, ownerTag, list);
        if (port_traced_random_next() & 1) weapon_ejectCasing(ch, &m, joint, ownerTag, list);
    }
    // 1 in 2^(k+1), k the level's thinning shift.
    const u32 mask = (2u << (u32)level_fxThinning) - 1u;
    // A thinning shift of 2 makes the mask (2 << 2) - 1 = 7, so one shot in 8 smokes; a shift of 0
    // gives one in 2. A scripted shot smokes each time and draws no random number for it.
    if (scripted || (port_traced_random_next() & mask) == 0)
        weapon_barrelSmoke(ch, joint, &WeaponTwoHands[hand].muzzle, &WeaponTwoHands[hand].barrelEnd, ownerTag, list);
}

// The aim link's stored ray: the hand pair fires its model shots along it.
void weapon_fireFromHandPair(Character* ch, s32 hand, s32 ownerTag, s32 list) {
    if ((hand != 0 && hand != 1) || !weapon_hasModel(ch)) return;
    fxutil_countShot(ch);
    WeaponMuzzle m;
    Vec3f rear;
    weapon_twoHands(ch, hand, -1, &m, &rear);
    CharacterEffectLink** links = charfx_listOf(ch);
    CharacterEffectLink* link = nullptr;
    // Any part of the chain can be missing: the list, the link, its effect. No model shot leaves
    // then, but the shot has been counted, and flash, casing and smoke still follow for a visible
    // character.
    if (links != nullptr && charfx_findKind(*links, AIM_LINK_KIND, &link) != 0 && link->effect != nullptr) {
        const AimRayTask* aim = (const AimRayTask*)((TimedTask*)link->effect)->data;
        if (aim->castFlags & 1) {
            // Passed on as a ready hit, so no ray is cast in this function and the shot follows
            // the one the aim task stored.
            const RayHit record = aim->hit;
            fx_spawnAimedModelParticles(&m.muzzle, &record.direction, nullptr, nullptr, MODEL_SHOT_SPEED,
                                        1.0f / 54.0f, HAND_PAIR_MAX_TIME, 0, &record, ch, 0,
                                        record.kind == RAYHIT_WORLD, 1, 0, SHOT_ATTACK_STANDARD, RAY_NO_FILTER, 0, 1,
                                        ownerTag, list);
        }
    }
    if (weapon_isHidden(ch)) return;
    const s32 joint = weapon_handJoint(hand);
    fxutil_flashLightA(&m.muzzle, ownerTag, list);
    weapon_ejectCasing(ch, &m, joint, ownerTag, list);
    weapon_barrelSmoke(ch, joint, &WeaponTwoHands[hand].muzzle, &WeaponTwoHands[hand].barrelEnd, ownerTag, list);
}

// ---- the rifle ----

void weapon_burstPoints(Character* ch, s32 ownerTag, s32 list) {
    Vec3f muzzle, barrelEnd;
    weapon_riflePoints(ch, &muzzle, &barrelEnd);
    // Stands before the model test, so the attack takes place even when no effect is drawn.
    fxutil_attackAtMidpoint(ch, &muzzle, &barrelEnd,
                            game_currentMap == MAP_RIFLE_MODE ? BURST_ATTACK_MAP43 : BURST_ATTACK);
    if (weapon_hasModel(ch) && !weapon_isHidden(ch)) {
        fxutil_flashLightA(&muzzle, ownerTag, list);
        WeaponSmoke smoke;
        // The draws give a count of 6 to 9, a speed of 501 to 700, sizeA of 2 to 3.5 and sizeB of
        // 2.06 to 12.16.
        smoke.count = 6 + (s32)(port_traced_random_next() & 3);
        smoke.speed = 501.0f + 199.0f * math_randomUnit();
        smoke.sizeA = 2.0f + 1.5f * math_randomUnit();
        smoke.sizeB = 2.06f + 10.1f * math_randomUnit();
        smoke.alpha = 255;
        smoke.viewMask = weapon_viewsBut(ch);
        weapon_smokeJet(ch, WEAPON_HAND_JOINT, &WeaponRifle[0], &WeaponRifle[1], &smoke, ownerTag, list);
    }
    // The timer is 15 to 23 and the strength 3 to 6, with the timer drawn first.
    const s32 timer = 15 + (s32)math_randomBelow(9);
    weapon_rumble(ch, timer, 3 + (s32)math_randomBelow(4));
}

void weapon_fireBurstAt(Character* ch, s32 ownerTag, s32 list) {
    fxutil_countShot(ch);
    Vec3f aimPoint, aim;
    character_aimDirection(ch, &aimPoint, &aim);
    Vec3f muzzle, barrelEnd;
    weapon_riflePoints(ch, &muzzle, &barrelEnd);
    // The aim pair starts at the muzzle, so aim line and flight line are the same. The player's
    // aim line is not applied here.
    Vec3f origin = muzzle;

    WeaponShot s;
    weapon_shotDefaults(&s, ch);
    s.muzzle = muzzle;
    s.aimOrigin = &origin;
    s.aimDirection = &aim;
    // Nearly certain, as 255 of 256 random bytes pass.
    s.flybyChance = 255;
    s.attackCode = game_currentMap == MAP_RIFLE_MODE ? SHOT_ATTACK_RIFLE_MAP43 : SHOT_ATTACK_STANDARD;
    weapon_shotDraws(&s, 601.0f, 201.0f, 200, 55);
    weapon_shoot(&s, ownerTag, list);
    // Adds the close attack to the tracer. It finds the rifle points again for itself and does not
    // call fxutil_countShot, so it can also be used without a tracer.
    weapon_burstPoints(ch, ownerTag, list);
}

// ---- the launcher ----

void weapon_fireSpread(Character* ch, s32 hand, s32 ownerTag, s32 list) {
    // Refuses before the shot is counted; the exit for a line of no length further down comes
    // after the count.
    if (!weapon_hasModel(ch) || (hand != 0 && hand != 1)) return;
    fxutil_countShot(ch);
    Vec3f lineStart, lineEnd, muzzle;
    // Two points on joint 2 give the aim line, while the muzzle sits on the launcher joint of the
    // chosen hand.
    weapon_jointPoint(ch, SPREAD_AIM_JOINT, &WeaponLauncherAim[0], &lineStart);
    weapon_jointPoint(ch, SPREAD_AIM_JOINT, &WeaponLauncherAim[1], &lineEnd);
    weapon_jointPoint(ch, weapon_launcherJoint(hand), &WeaponLauncher[hand].muzzle, &muzzle);
    Vec3f direction = {lineEnd.x - lineStart.x, lineEnd.y - lineStart.y, lineEnd.z - lineStart.z};
    if (!weapon_normalise(&direction)) return;
    RayHit hit;
    // Leaves characters out and serves only to find the point to scatter around. shot_fire traces
    // again from the muzzle, this time with characters.
    character_raycast(ch, &hit, 0, 1, lineStart.x, lineStart.y, lineStart.z, direction.x, direction.y, direction.z,
                      0.0f, 0, RAY_NO_FILTER, 0, 0);
    if (hit.kind != RAYHIT_NONE) {
        // A target up to 80 units beside the hit, in a random horizontal direction.
        const float reach = 80.0f * math_randomUnit();
        const s32 angle = (s32)(port_traced_random_next() & 0xFF);
        Vec3f target = hit.point;
        target.x += reach * math_sinByte(angle);
        target.z += reach * math_cosByte(angle);
        // The scatter is fixed in units, not in angle: 80 units to the side turn the line by about
        // 4.6 degrees at a distance of 1000, but by only 1.1 degrees at 4000.
        Vec3f toward = {target.x - muzzle.x, target.y - muzzle.y, target.z - muzzle.z};
        // If the target falls exactly on the muzzle, direction keeps the aim line's own, as it
        // does when nothing was hit.
        if (weapon_normalise(&toward)) direction = toward;
    }

    WeaponShot s;
    weapon_shotDefaults(&s, ch);
    s.muzzle = muzzle;
    s.direction = &direction;
    // Without a hit the tracer covers 130 x 100 = 13000 units, against 300 x 50 = 15000 with the
    // defaults.
    s.speed = (float)SPREAD_SPEED;
    s.inverseSpeed = 1.0f / (float)SPREAD_SPEED;
    s.maxTime = (float)SPREAD_MAX_TIME;
    s.notifyProp = 0;
    s.endHandler = SPREAD_END_HANDLER;
    s.attackCode = SHOT_ATTACK_STANDARD;
    // Has its own ranges, 29 to 47 here and 262 to 662 for the length. The alpha is fixed, so this
    // takes two draws where weapon_shotDraws takes three.
    s.halfWidth = 29.0f + 18.0f * math_randomUnit();
    s.length = 262.0f + 400.0f * math_randomUnit();
    s.alpha = 255;
    weapon_shoot(&s, ownerTag, list);

    if (weapon_isHidden(ch)) return;
    weapon_light(&muzzle, 3 + (s32)math_randomBelow(3), 90 + (s32)math_randomBelow(13), 255, 255, 255, ownerTag, list);
    WeaponSmoke smoke;
    // The draws give a count of 6 to 11, an alpha of 193 to 244, a speed of 4000 to 5077, sizeA of
    // about 1.76 to 4.34 and sizeB of 96.8 to 232.5.
    smoke.count = 6 + (s32)math_randomBelow(6);
    smoke.alpha = 193 + (s32)math_randomBelow(52);
    smoke.speed = 4000.0f + 1077.0f * math_randomUnit();
    smoke.sizeA = (1758.0f + 2586.0f * math_randomUnit()) * 0.001f;
    smoke.sizeB = (968.0f + 1357.0f * math_randomUnit()) * 0.1f;
    weapon_smokeJet(ch, weapon_launcherJoint(hand), &WeaponLauncher[hand].muzzle, &WeaponLauncher[hand].smokeEnd,
                    &smoke, ownerTag, list);
}

// ---- the blast points on joint 5 ----

static void weapon_blastParticle(const Vec3f* point, s32 ownerTag, s32 list) {
    const float t = 10.0f + 3.0f * math_randomUnit();
    const float s = 100.0f + 100.0f * math_randomUnit();
    ParticleTemplate p;
    weapon_particleBlock(&p);
    p.life = 300;
    // s lies between 100 and 200, so the byte cast drops only the fraction: 157.6 becomes 157. The
    // unrounded value goes into the extra data below.
    p.sizeX = p.sizeY = (float)(u8)s;
    p.position = *point;
    p.flags = BLAST_PARTICLE_FLAGS;
    // Two separate draws, so the particle can be mirrored on one axis, on both or on neither.
    if (port_traced_random_next() & 1) p.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) p.flags |= PARTICLE_MIRROR_Y;
    p.behaviourHook = BLAST_PARTICLE_HOOK;
    p.deathHook = -1;
    Particle* made = particle_spawnFromTemplate(&p, 1, nullptr, 20, ownerTag, list);
    if (made == nullptr) return;
    // Multiplying the last value by t squared gives s back: t = 10 and s = 150 store 1.5. The five
    // floats take 20 bytes, the number passed to the spawn call above, so the two have to change
    // together.
    const float extra[5] = {0.0f, t, 1369.43f, s, s / (t * t)};
    memcpy(made->data, extra, sizeof extra);
}

void weapon_muzzleBurst(Character* ch, s32 n, s32 ownerTag, s32 list) {
    // n is checked against the three blast points before it is used as an index into WeaponBlast.
    if (!weapon_hasModel(ch) || n < 0 || n >= BLAST_POINTS) return;
    Vec3f point;
    weapon_jointPoint(ch, BLAST_JOINT, &WeaponBlast[n], &point);
    // Loaded once and handed to both bursts, which also share the same point.
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);

    BurstCone cone = {0, 255, -40, 50};
    BurstPresetParams presets;
    // Fields that are not set below stay 0.
    memset(&presets, 0, sizeof presets);
    presets.position = point;
    presets.scaleBMin = 4.0f, presets.scaleBRange = 3.88f;
    presets.scaleAMin = 0.694f, presets.scaleARange = 0.45f;
    presets.speedMin = 12.0f, presets.speedRange = 13.9f;
    presets.countMin = 9, presets.countRange = 6;
    presets.valueEMin = 3, presets.valueERange = 1;
    presets.lifeMin = 30, presets.lifeRange = 50;
    presets.shadeMin = 100, presets.shadeRange = 100;
    presets.preset = 1;
    presets.chance = 1.0f;
    presets.styleA = 16, presets.styleB = 15, presets.styleC = 0;
    burst_systemPresetsInCone(&cone, &presets, &ground, ownerTag, list);

    BurstCone spriteCone = {0, 255, -63, 24};
    BurstSpriteParams sprites;
    memset(&sprites, 0, sizeof sprites);
    sprites.position = point;
    sprites.countMin = 7, sprites.countRange = 6;
    sprites.speedMin = 8.0f, sprites.speedRange = 10.0f;
    sprites.lifeMin = 35, sprites.lifeRange = 11;
    sprites.sizeAMin = -1.266f, sprites.sizeARange = 0.466f;
    sprites.shadeMin = 100, sprites.shadeRange = 100;
    sprites.sizeBMin = 123.0f, sprites.sizeBRange = 104.0f;
    sprites.picker = 1;
    sprites.chanceA = 1.0f;
    sprites.styleByte = 1;
    sprites.chanceB = 0.3f;
    burst_spriteParticlesInCone(&spriteCone, &sprites, &ground, ownerTag, list);

    // The single particle and the flash take just the point; the ground record is used only by the
    // two bursts above.
    weapon_blastParticle(&point, ownerTag, list);
    burst_presetSparkFlash(&point, ownerTag, list);
}

// ---- Members whose muzzle points and shot values the game data holds ----

void weapon_fireAttached(Character* ch, s32 ownerTag, s32 list) {
    (void)ch, (void)ownerTag, (void)list;
    port_left_out("weapon_fireAttached");
}

void weapon_chargeEffect(Character* ch, s32 ownerTag, s32 list) {
    (void)ch, (void)ownerTag, (void)list;
    port_left_out("weapon_chargeEffect");
}

void weapon_sparkAtJoint(Character* ch, s32 ownerTag, s32 list) {
    (void)ch, (void)ownerTag, (void)list;
    port_left_out("weapon_sparkAtJoint");
}
