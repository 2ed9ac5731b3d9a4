// Handing out, resetting, releasing, clearing and swapping the Character
// slots, and the small helpers that copy a kind's fixed values into a record.
#pragma once

#include "game/characters/character.h"
#include "port.h"

enum : s32 {
    CHARACTER_CLASS_FREE = 0,
    CHARACTER_CLASS_PLAYER = 1,
    CHARACTER_CLASS_RECYCLABLE = 39,  // a character the allocator may take back
};

// The modes of character_free.
enum : s32 {
    CHARACTER_FREE_PLAIN = 0,
    CHARACTER_FREE_KILLED = 1,
    CHARACTER_FREE_RESPAWN = 2,  // the spawn record may spawn again at once
};

// The respawn-state byte of a spawn record.
enum : u8 {
    SPAWN_STATE_SLOT_MASK = 0x7F,  // slot + 1 of the living character made from it
    SPAWN_STATE_ONCE = 0x80,       // the record spawns only once
};

// The record as a reset leaves it: all zero but for its defaults.
void character_reset(Character* ch);
void character_resetFade(Character* ch);
// Never fails: slot 25 at worst, which callers treat as no slot.
Character* character_alloc();
void character_free(Character* ch, s32 mode);
void character_freeChildren(Character* owner, s32 mode);
void character_swapSlots(Character* a, Character* b);
// Level start: zeroes slots 0 to 24 and the update pass's globals.
void character_clearAll();
void character_initPlayerBounds();
void character_applyKindData(Character* ch, s32 kind, const CharacterSpawnRecord* rec);
void character_applyKindDataIfAny(Character* ch, s32 kind, const CharacterSpawnRecord* rec);
// The smallest id from 1 up that no spawn record uses (at most 255).
s32 character_newSpawnId();
// Starts the character's animation at a random frame of its length.
void character_randomStartFrame(Character* ch);
// Row `index` of the game's table of form lists (kinds, one per form); null
// when the table does not hold it.
const u8* character_formList(s32 index);
// The kind's position in the level's list of kinds with sound rows, 0 when absent.
s32 character_soundRowOfKind(s32 kind);

// The update pass's globals that the level start resets.
extern u8 character_specialListCount;
extern u8 character_modeByte;
extern u8 character_flagByte;
extern u8 character_lastFlag;
