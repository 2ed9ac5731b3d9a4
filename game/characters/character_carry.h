// Carrying: a player picks up a creature it bumped into, and the carried
// character is placed, turned and animated relative to its carrier every
// update; and the held item sets that the action states attach and remove.
// Links: the carrier's carrying = carried slot + 100, the carried one's
// carriedBy = carrier slot + 100 (0 none).
#pragma once

#include "game/characters/character.h"
#include "game/characters/reaction.h"
#include "port.h"

enum : s32 {
    CARRY_START_ROWS = 6,
    CARRY_SLOT_LINK = 100,
};

// A row of the pick-up table: the carrier's animation and its speed, and the
// reaction code the carried one starts.
struct CarryStart {
    u16 carrierAnim;
    u8 reactionCode;
    u8 pad;
    float speed;
};
static_assert(sizeof(CarryStart) == 8);

extern const CarryStart carryStarts[CARRY_START_ROWS];

// Lets a player that bumped into the character this pass pick it up.
void character_tryPickUp(Character* c);
// Makes the character carried by character carrierSlot.
void character_attachTo(Character* c, s32 carrierSlot);
// Clears the owner's attach state, tells the owner's effect sprites that it is
// gone and frees the child.
void character_dropHeldChild(Character* child, Character* owner);
// The per-update placement of a carried character.
void character_updateCarried(Character* c);
// Copies the source's channel-0 frame to the target (at most its frame count
// - 1); returns the source, null when a slot names no character.
Character* character_syncAnimFrame(s32 sourceSlot, s32 targetSlot);
// Record `index` of the character's kind's reaction table, null without one.
const ReactionRecord* character_reactionRecord(const Character* ch, s32 index);
// The held item sets bound to behaviour states 9 (sets 29 and 30) and 59 (set 137).
void character_attachSets29And30(Character* ch);
void character_detachSets29And30(Character* ch);
void character_attachSet137(Character* ch);
// The riding animation of a character with an owner (its mount), kept on
// the mount's frame.
void character_followMount(Character* c);
// Drops the item of the held set (100 for kinds 117 and 177, else 44): a
// burst at the hand joint (or the character without joints) and the set removed.
void character_releaseHeldSet(Character* ch);
// The first character of `kind` in slots 0..24 owned by the character in
// slot `ownerSlot`, null when none.
Character* character_findOwnedChild(s32 kind, s32 ownerSlot);
