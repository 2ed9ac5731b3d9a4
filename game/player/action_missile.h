// Missiles (class-4 characters that fly from a joint and hit what they
// meet), thrown objects (class 33) and the actions that fire them or place
// characters from the level's spawn records.
#pragma once

#include "port.h"

struct Character;

enum : s32 {
    MISSILE_KINDS = 19,      // kinds 0 to 18
    MISSILES_MOST = 5,       // a sixth recycles the oldest
    MISSILE_AIM_NO_AUTO = 0x1,
    MISSILE_AIM_AT_PLAYER = 0x2,
    MISSILE_AIM_PITCH_AT_PLAYER = 0x4,
    MISSILE_AIM_SPREAD = 0x8,
    MISSILE_AIM_LEAD = 0x10,
    MISSILE_AIM_HOMING = 0x20,
};

// Per missile kind: the start point in its joint's frame and the joint.
struct MissileJointOffset {
    s16 offset[3];
    u16 joint;
};
static_assert(sizeof(MissileJointOffset) == 8);

// The game's data of the missile kinds (MISSILE_KINDS rows each): the start
// points and the attack index of each kind. Null until the game installs
// them: a missile then starts 50 above its shooter and carries no attack.
extern const MissileJointOffset* missile_jointOffsets;
extern const u8* missile_attackIndex;

// A missile of kind k from the current character; null (nothing made) for a
// kind past the table. start: null for the kind's joint point.
Character* character_spawnMissile(s32 tag, s32 k, const float* start, s32 aimFlags, float headingDeg, float speed,
                                  float verticalSpeed, float gravity, s32 minHeight, float scale, s32 extra);
// A thrown object of kind k from joint `joint` of source (-1: its position).
Character* character_spawnThrown(Character* source, s32 joint, s32 k, s32 tag, float px, float py, float pz,
                                 float turnDeg, float forward, float up, float gravity);

void action_fireMissile();
void action_fireMissileAhead();
void action_fireMissile11();
void action_fireMissile12();
void action_launchSpawned();
// Entry 301: a throw of the current character chosen by the action argument (0..3).
void action_throwObject();
void action_respawnHere();
void action_spawnFromRecord();
