// Character weapon fire: the routines that the character actions (for the
// current character, owner tag 255 and list 1) and the cutscene player call
// when a character fires. Each finds its muzzle on the character's joints (or
// beside the character without a model), counts the shot, makes the muzzle
// effects (flash light, spike sprites, smoke jet, ejected casing, rumble) and
// fires the shot through shot_fire or another bullet spawner. Also the muzzle
// point table of the point trails, the ray-cast filters 1 to 3 and the held
// model of animation 233.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Attachment;
struct Character;
struct ModelParticle;
struct TimedTask;

enum : s32 {
    WEAPON_HAND_JOINT = 9,
    WEAPON_SECOND_HAND_JOINT = 4,
    WEAPON_MUZZLE_ATTACHMENT = 130,
    WEAPON_ATTACHMENT_70 = 70,
    WEAPON_FLASH_POINTS = 6,
    WEAPON_MUZZLE_POINT_KINDS = 7,
    WEAPON_POINT_TRAIL_UPDATE = 65,  // timed-task update handler
    WEAPON_POINT_TRAIL_KIND = 53,    // timed-task kind
    WEAPON_HELD_MODEL_ANIM = 233,
    WEAPON_HELD_MODEL_MOTION = 23,   // model-particle motion handler
};

// A model: the character has joint matrices this frame.
bool weapon_hasModel(const Character* ch);
// Hidden: all four low bits of the draw byte set.
bool weapon_isHidden(const Character* ch);

// The side muzzle of a character without a model: beside it, across the
// horizontal part of the aim direction.
void weapon_sideMuzzle(const Character* ch, const Vec3f* aim, Vec3f* out);

// The family.
void weapon_fireFromJoints(Character* ch, s32 ownerTag, s32 list);
void weapon_fireTracedShot(Character* ch, s32 ownerTag, s32 list);
void weapon_fireModelShot(Character* ch, s32 ownerTag, s32 list);
void weapon_fireFromHand(Character* ch, s32 pointBlank, s32 traceHit, s32 ownerTag, s32 list);
void weapon_fireAimed(Character* ch, s32 hand, s32 scripted, s32 attachment, s32 ownerTag, s32 list);
void weapon_fireFromHandPair(Character* ch, s32 hand, s32 ownerTag, s32 list);
void weapon_fireBurstAt(Character* ch, s32 ownerTag, s32 list);
void weapon_burstPoints(Character* ch, s32 ownerTag, s32 list);
void weapon_fireSpread(Character* ch, s32 hand, s32 ownerTag, s32 list);
void weapon_muzzleBurst(Character* ch, s32 point, s32 ownerTag, s32 list);

// Effect-only calls of the cutscene player.
void weapon_cutsceneCasing(Character* ch, s32 ownerTag, s32 list);
void weapon_cutsceneSmoke(Character* ch, s32 point, s32 ownerTag, s32 list);

// Muzzle effects.
Attachment* weapon_findMuzzleAttachment(Character* ch);
// The ten points of attachment 130 (flash set A or B at random); 0 when the
// joint positions cannot be computed.
s32 weapon_muzzlePoints(Vec3f* flashPoints, Vec3f* muzzle, Vec3f* casingOrigin, Vec3f* casingDirection,
                        Vec3f* lightPoint, Character* ch, Attachment* attachment);
void weapon_muzzleSprites(const Vec3f* muzzle, const Vec3f* flashPoints, s32 ownerTag, s32 list);
void weapon_muzzleParticles(const Vec3f* muzzle, const Vec3f* direction, s32 ownerTag, s32 list);
void weapon_handAttack(Character* ch, Vec3f* muzzleOut, Vec3f* aimOut);
// The forms of a character's pending events: the hand attack of hand 0 or 1
// (aim point, ray and alert) and the muzzle particles of the weapon hand.
void weapon_handAttackEvent(Character* ch, s32 hand);
void weapon_muzzleParticlesFromHand(Character* ch);
// Fired weapons and effects at fixed joint points whose points and values
// are game data the port does not hold: they do nothing.
void weapon_fireAttached(Character* ch, s32 ownerTag, s32 list);
void weapon_chargeEffect(Character* ch, s32 ownerTag, s32 list);
void weapon_sparkAtJoint(Character* ch, s32 ownerTag, s32 list);
void weapon_warmLight(const Vec3f* point, s32 ownerTag, s32 list);
void weapon_attachmentSmoke(Character* ch, const Vec3f* point, s32 attachmentId, s32 ownerTag, s32 list);
// A timed rumble for a player's character.
void weapon_rumbleOwner(Character* ch);

// Point trails (timed-task update 65, task kind 53) at a muzzle point of the
// character, by point kind (an entry of the muzzle point table).
typedef void (*WeaponMuzzlePointFn)(Character* ch, s32 argument, Vec3f* out);
extern const WeaponMuzzlePointFn weapon_muzzlePointTable[WEAPON_MUZZLE_POINT_KINDS];
void fxutil_startTask65ForCharacter(Character* ch, s32 pointKind, s32 timer, s32 ownerTag, s32 list);
void fxtask_pointTrailPair(Character* ch);
void fxtask_pointTrailUpdate(TimedTask* task);
void fxtask_pointTrailOnMessage(TimedTask* task, void* data, s32 message);

// Ray-cast filters 1, 2 and 3 (non-zero: the candidate may be hit).
s32 weapon_filterNotKind152(Character* candidate, Character* shooter, s32 argument);
s32 weapon_filterNotAllies(Character* candidate, Character* shooter, s32 argument);
s32 weapon_filterNotListed(Character* candidate, Character* shooter, s32 argument);

// The held model of animation 233.
void heldmodel_spawn(Character* ch, s32 ownerTag, s32 list);
s32 heldmodel_motion(ModelParticle* p);
