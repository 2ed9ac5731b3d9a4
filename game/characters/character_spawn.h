// Spawning: turning spawn records into live characters when they are due,
// child characters and attachment sets, and giving a character its kind.
#pragma once

#include "game/characters/character.h"
#include "port.h"

enum : s32 {
    CHARACTER_ATTACHMENT_SETS = 175,  // entry 0 is no set
    ATTACHMENT_ITEM_CHILD = 0,
    ATTACHMENT_ITEM_ATTACHMENT = 1,
    ATTACHMENT_ITEM_ANIMATED = 2,     // an attachment with an animation byte
    CHARACTER_ANIMATION_STATE_SIZE = 992,
};

// One 16-byte item of an attachment set.
struct AttachmentItem {
    u8 kind;          // 0: the child's kind or the attachment's kind
    u8 param;         // 1
    u8 classOrJoint;  // 2
    u8 type;          // 3: ATTACHMENT_ITEM_*
    u8 flags;         // 4
    u8 options;       // 5
    u8 animation;     // 6: the child's animation, or the type-2 value
    u8 value;         // 7
    u8 placement[6];  // 8
    u8 valueA;        // 14
    u8 valueB;        // 15
};
static_assert(sizeof(AttachmentItem) == 16);

struct AttachmentSet {
    AttachmentItem* items;
    u8 count;
    u8 pad[3];
};
static_assert(sizeof(AttachmentSet) == 8);

// The game's attachment sets, indexed by set number.
extern AttachmentSet character_attachmentSets[CHARACTER_ATTACHMENT_SETS];

// A point of a spawn record's path (8 bytes: x, y, z and two bytes not read).
struct SpawnPathPoint {
    s16 x, y, z;
    s16 tag;  // the point's tag: scripts test it; the liquid current takes it as its strength
};
static_assert(sizeof(SpawnPathPoint) == 8);

// The path of spawn record `index`: its points, with their number in *count
// (0 and null when the record has none).
const SpawnPathPoint* character_spawnPath(s32 index, s32* count);

// Spawns the character of spawn record `index` (-1 for a record given
// without one): slot + 1, 0 when nothing was spawned.
s32 character_spawn(CharacterSpawnRecord* rec, s32 index, s32 spawnArg, s32 loadArg, s32 slotPlus1);
s32 character_spawnIfDue(s32 index);
void character_spawnAllDue(s32 fixedSet);
void character_setKind(s32 slot, s32 kind);
s32 character_initAnimation(Character* ch, s32 anim, s32 option, float speed);
Character* character_spawnChild(Character* owner, s32 carryPose, s32 kind, s32 childArg, float animSpeed,
                                s32 classId, s32 childFlags, s32 keepScale, s32 anim);
// Whether `set` names an attachment set of the table (1 to 174; 0 is none).
bool character_isAttachmentSet(s32 set);
void character_attachSet(Character* ch, s32 set, s32 arg, float animSpeed);
void character_detachSet(Character* ch, s32 set);
void character_allocViewBuffers(Character* ch);
void character_applyLevelTweaks(Character* ch);
void character_applyKindTweaks(Character* ch, s32 choice);
void character_respawnAs(Character* ch, s32 kind, s32 classId, float scale);
