// Joint attachments of the character-kind effects: a character holder
// (object kind 62) watches its character, tells its effect when the
// character becomes visible or invisible, counts an optional lifetime and
// owns a list of joint followers; a joint follower (object kind 61) keeps
// an effect instance glued to a point on one joint of the character and
// ends with the character, its lifetime or its hook.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;
struct CharacterHolder;
struct JointFollower;

enum : s32 {
    JOINT_FOLLOWER_KIND = 61,
    CHARACTER_HOLDER_KIND = 62,
    FOLLOWER_UPDATE_ROWS = 2,
    FOLLOWER_END_ROWS = 1,
    HOLDER_BEHAVIOUR_ROWS = 1,
    HOLDER_SHOW_ROWS = 1,
    HOLDER_HIDE_ROWS = 1,
    HOLDER_END_ROWS = 1,
    HOLDER_CLASS_ROWS = 2,
    HOLDER_CLASS_EFFECT = 1,          // a character-kind effect's holder
    HOLDER_KIND_MESSAGE_ROWS = 3,     // CharacterKindMessageTable, by the effect's message-hook byte
    HOLDER_MSG_STOP = 42,             // stop the effects of a character
};

enum : u8 {
    ATTACH_TIMED = 1,                 // the lifetime counts down
    HOLDER_WAS_VISIBLE = 2,           // the character was visible last frame
};

struct JointFollowerParams {
    Character* character;   // 0
    u8 followedId;          // 4
    u8 pad5[3];
    Vec3f offset;           // 8: joint-local
    u8 joint;               // 20
    u8 pad21;
    s16 lifetime;           // 22: frame ticks
    u8 flags;               // 24: ATTACH_TIMED
    s8 updateHook;          // 25: FollowerUpdateTable row, -1 none
    s8 endHook;             // 26: FollowerEndTable row, -1 none
    u8 pad27;
    ObjectHeader* effect;   // 28: the carried effect, killed with the follower
    CharacterHolder* owner; // 32: the holder whose list it joins, or null
};
static_assert(offsetof(JointFollowerParams, offset) == 8);
static_assert(offsetof(JointFollowerParams, lifetime) == 22);
static_assert(offsetof(JointFollowerParams, effect) == 28);
static_assert(sizeof(JointFollowerParams) == 36);

struct JointFollower {
    u8 head[16];                // 0: ObjectHeader
    JointFollowerParams p;      // 16
    Vec3f position;             // 52: the world point of the last frame
    JointFollower* next;        // 64
    JointFollower* prev;        // 68
    u8 extra[0];                // 72
};
static_assert(offsetof(JointFollower, p) == 16);
static_assert(offsetof(JointFollower, position) == 52);
static_assert(offsetof(JointFollower, next) == 64);
static_assert(sizeof(JointFollower) == 72);

struct CharacterHolderParams {
    Character* character;   // 0
    u8 followedId;          // 4
    u8 pad5;
    s16 lifetime;           // 6: frame ticks
    u8 flags;               // 8: ATTACH_TIMED, HOLDER_WAS_VISIBLE
    s8 behaviourHook;       // 9: -1 none
    s8 showHook;            // 10
    s8 hideHook;            // 11
    s8 endHook;             // 12: -1 none
    u8 holderClass;         // 13: HolderKillTable / HolderMessageTable row
    u8 pad14[2];
};
static_assert(offsetof(CharacterHolderParams, lifetime) == 6);
static_assert(offsetof(CharacterHolderParams, holderClass) == 13);
static_assert(sizeof(CharacterHolderParams) == 16);

struct CharacterHolder {
    u8 head[16];                 // 0: ObjectHeader
    CharacterHolderParams p;     // 16
    s16 followerCount;           // 32
    u8 pad34[2];
    JointFollower* first;        // 36
    JointFollower* last;         // 40
    u8 extra[0];                 // 44: the creator's bytes
};
static_assert(offsetof(CharacterHolder, followerCount) == 32);
static_assert(offsetof(CharacterHolder, first) == 36);
static_assert(sizeof(CharacterHolder) == 44);

typedef s32 (*FollowerUpdateFn)(JointFollower* follower, const Vec3f* point);  // 0 ends the follower
typedef void (*FollowerEndFn)(JointFollower* follower, const Vec3f* point);
typedef s32 (*HolderBehaviourFn)(CharacterHolder* holder);                    // 0 ends the holder
typedef void (*HolderHookFn)(CharacterHolder* holder);
typedef void (*HolderMessageFn)(CharacterHolder* holder, void* data, s32 message);

// The character-kind effect's rows are filled when that effect is built.
extern FollowerUpdateFn FollowerUpdateTable[FOLLOWER_UPDATE_ROWS];
extern FollowerEndFn FollowerEndTable[FOLLOWER_END_ROWS];
extern HolderBehaviourFn HolderBehaviourTable[HOLDER_BEHAVIOUR_ROWS];
extern HolderHookFn HolderShowTable[HOLDER_SHOW_ROWS];
extern HolderHookFn HolderHideTable[HOLDER_HIDE_ROWS];
extern HolderHookFn HolderEndTable[HOLDER_END_ROWS];
extern HolderHookFn HolderKillTable[HOLDER_CLASS_ROWS];
extern HolderMessageFn HolderMessageTable[HOLDER_CLASS_ROWS];
// The character-kind effects' own message hooks (row 1 belongs to an effect
// file not built yet).
extern HolderMessageFn CharacterKindMessageTable[HOLDER_KIND_MESSAGE_ROWS];

JointFollower* attach_createJointFollower(const JointFollowerParams* params, const Vec3f* position, u32 extraBytes,
                                          s32 ownerTag, s32 list);
CharacterHolder* attach_createCharacterHolder(const CharacterHolderParams* params, u32 extraBytes, s32 ownerTag,
                                              s32 list);
void attach_sendToHolders(void* data, s32 message);
// Holder hide hook row 0.
void attach_killFollowers(CharacterHolder* holder);

void attach_updateFollower(ObjectHeader* inst, ObjectHeader* next);
void attach_onMessageFollower(ObjectHeader* inst, void* data, s32 message);
void attach_killFollower(ObjectHeader* inst);
void attach_deleteFollower(ObjectHeader* inst);
void attach_updateHolder(ObjectHeader* inst, ObjectHeader* next);
void attach_onMessageHolder(ObjectHeader* inst, void* data, s32 message);
void attach_killHolder(ObjectHeader* inst);
void attach_deleteHolder(ObjectHeader* inst);
void attach_onMessageEffectHolder(CharacterHolder* holder, void* data, s32 message);
