// The class handlers of the scripted characters, the flyers, the carriers and
// mounts, and the small classes, with the helpers they share.
#pragma once

#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "port.h"

// ---- The class fields that share a place with other fields ----

static inline s32& character_kindValue(Character* ch) { return ch->specialState; }
static inline s32& character_kindValueB(Character* ch) { return ch->leashRadius; }
static inline u8& character_classCounter2(Character* ch) { return ch->soundCodeA; }
static inline u8& character_submerged(Character* ch) { return ch->circleAngle; }
static inline u8& character_driveDelay(Character* ch) { return ch->soundCodeB; }
static inline float& character_thrustTarget(Character* ch) { return ch->strokeSpeed; }
static inline u8& character_tintPending(Character* ch) { return ch->lastAttacker; }
static inline u8& character_fallSoundDone(Character* ch) { return ch->spriteRow; }
static inline s8& character_steer(Character* ch) { return ch->climbRate; }
static inline u16& character_missileType(Character* ch) { return ch->eyeJoint; }
static inline u16& character_missileTimer(Character* ch) { return ch->eyeTrackTimer; }
static inline u8& character_missileSoundDelay(Character* ch) { return ch->rememberedTarget; }
static inline u8& character_missileSoundPlayed(Character* ch) { return ch->jumpByte; }

enum : u32 {
    CHARACTER_FLAGS_B_FLYING = 0x10000,  // set by the flyers
};

static inline void character_setHeadingDegrees(Character* ch) {
    ch->headingDeg = math_headingToDegrees((float)(s16)(u16)(ch->heading + 0x4000));
}

// ---- Scripted characters on foot and in the air (character_class_npc.cpp) ----

// Classes 2 and 17: the scripted characters on foot.
void character_updateClassNpc(Character* ch);
// Class 12: the scripted flyers.
void character_updateClassFlyer(Character* ch);
// Moves scaleX and then scaleY toward their base values by at most scaleRate.
void character_approachScale(Character* ch);
// The per-kind extras of the scripted characters on foot.
void character_runKindExtras(Character* ch);
// Eases rollDeg toward the turn made since the previous heading target.
void character_updateLean(Character* ch, s16 previousHeadingTarget);
struct StrafeResult {
    float speed;
    float pitch;
};
// Adds rate x the frame factor x speed to pitch on the side of the heading
// on which the angle lies.
StrafeResult character_strafeToward(Character* ch, s32 angle, float speed, float rate);
// The floating motion of a flyer or swimmer on a surface (hover gain 255).
void character_updateFloating(Character* ch);
// Gravity by altitude band, then the vertical speed clamped.
void character_holdAltitude(Character* ch, float highY, float highGravity, float lowY, float lowGravity, float maxVelY,
                            float minVelY);
// Per slot: the sign of the last turn of a floating character (1 left).
extern u8 character_leanSign[CHARACTER_SLOTS];

// ---- Carriers, mounts and thrown objects (character_class_carry.cpp) ----

// Launches the player in relatedSlot toward the Character.
void character_callTarget(Character* ch, s32 scriptId, s32 joint, float velY, float gravity);
// Binds the player in relatedSlot that came down on the Character (unless
// forced, only while it is below the Character's top and falling).
void character_onLandedOn(Character* ch, s32 joint, s32 linkFlags, s32 resetFade, float height, s32 scriptId, s32 guard,
                          s32 ruleSet, s32 force, s32 sound);
void character_updateClass36(Character* ch);
void character_updateClass31(Character* ch);
// The choice that a mount's buttons make (0 none, 1 or 2): only on the
// ground; A (without a cooldown) chooses 1, or 2 with B or Z when the second
// choice is open; B or Z alone choose 2 when it is open.
s32 character_mountChoice(const Character* ch, u16 buttons);

// ---- Thrown and held objects (character_class_28_33.cpp) ----

// Class 33: a thrown object that flies, lands, sticks or bursts and fades
// out; soundCodeA is its remaining life in updates.
void character_updateClass33(Character* ch);
// The alpha of a thrown object of class 33 after its life count-down.
s32 character_thrownAlpha(s32 lifeLeft, s32 groundUpdates);
// Class 28: an object held by its owner that follows the owner's animation.
void character_updateClass28(Character* ch);

// ---- Thrown and fired missiles (character_class_missile.cpp) ----

// Class 4.
void character_updateClassMissile(Character* ch);
// The position at the start of the last missile update's ground pass, and
// what its last attack hit (character_performAttack's answer).
extern float character_missileStart[3];
extern s32 character_missileHitResult;

// ---- The player-steered flying carrier (character_class_flying_carrier.cpp) ----

void character_updateClass21(Character* ch);

// ---- The turret vehicle (character_class_turret.cpp) ----

void character_updateClass30(Character* ch);
// The auto-aim's score of another Character for a turret at this yaw: 35
// less the angle off the yaw, over the horizontal distance (when 1 or more);
// 0 beyond 35 degrees or at 7000 or more.
float character_turretAimScore(Character* ch, Character* other, float yaw);
// The turret's elevation clamped to -20..80; its yaw brought toward 0..360
// by one turn at most.
void character_turretLimits(CharacterBrain* b);
// Per player 1 and 2 in multiplayer: the gunner (player number + 1; 0 none).
extern s8 character_gunnerBytes[2];

// ---- The small classes and the level hooks (character_class_misc.cpp) ----

void character_updateClass7(Character* ch);
void character_updateClass9(Character* ch);
// Class 10: a carryable creature that nods while carried.
void character_updateClass10(Character* ch);
void character_updateClass11(Character* ch);
void character_updateClass16(Character* ch);
void character_updateClass24(Character* ch);
// Classes 19 and 20: the spinning bomb that bursts on landing.
void character_updateClass19(Character* ch);
void character_updateClass35(Character* ch);
void character_updateClass37(Character* ch);
void character_updateClass38(Character* ch);
void character_updateClass40(Character* ch);
void character_levelHookBefore1(Character* ch);
void character_levelHookAfter1(Character* ch);
