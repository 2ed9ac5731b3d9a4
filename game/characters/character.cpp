// The character array and the finders over its slots.
#include "game/characters/character.h"

#include "game/characters/character_find.h"
#include "port_ram.h"

// Holds the character array with its shared state and looks slots up by linear search. A slot with
// classId 0 is free, and the lowest matching slot wins. Most finders stop before the overflow slot
// and return null, or -1 for an index, when nothing matches.
GAME_BSS Character characters[CHARACTER_SLOTS];
GAME_BSS Character* character_current;
GAME_BSS s32 character_currentSlot;
GAME_DATA s8 playerCount = 1;  // one player until a match start says otherwise
GAME_BSS CharacterSpawnRecord* character_spawnRecords;
GAME_BSS u8 character_spawnRecordCount;
GAME_BSS u8 character_firstLevelRecord;
GAME_BSS u8* character_spawnStates;
GAME_BSS u16* character_spawnTimers;
GAME_BSS float character_frameFactor;
GAME_BSS u16 character_frameFactor100;
GAME_BSS u32 character_frameCounter;
GAME_BSS u8 character_frameParity;

Character* character_findBySpawnIndex(s32 n) {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId != 0 && characters[i].spawnIndex == n) return &characters[i];
    return nullptr;
}

s32 character_slotOfSpawnIndex(s32 n) {
    Character* ch = character_findBySpawnIndex(n);
    return ch ? character_slotOf(ch) : -1;
}

// Unlike the other finders this one also covers the overflow slot, and it accepts id 0, which
// character_findById rejects.
Character* character_scanById(s32 id) {
    for (s32 i = 0; i < CHARACTER_SLOTS; i++)
        if (characters[i].classId != 0 && characters[i].id == id) return &characters[i];
    return nullptr;
}

Character* character_findById(s32 id) { return id == 0 ? nullptr : character_scanById(id); }

s32 character_slotOfId(s32 id) {
    Character* ch = character_findById(id);
    return ch ? character_slotOf(ch) : -1;
}

// Never returns null: a miss gives the overflow slot and sets slotOut to 25, so callers must
// compare the slot to detect it. Passing class 0 finds the first free slot among the first 25.
Character* character_findByClass(u32 classId, s32* slotOut) {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId == classId) {
            *slotOut = i;
            return &characters[i];
        }
    *slotOut = CHARACTER_OVERFLOW_SLOT;
    return &characters[CHARACTER_OVERFLOW_SLOT];
}

Character* character_findByKind(s32 kind) {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId != 0 && characters[i].kind == kind) return &characters[i];
    return nullptr;
}

Character* character_findByPlayer(s32 n) {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId != 0 && characters[i].playerNumber == n) return &characters[i];
    return nullptr;
}

// Returns an index into the spawn records, not a character slot. Id 0 and a missing record table
// both give -1.
s32 character_findSpawnRecord(s32 id) {
    if (id == 0 || character_spawnRecords == nullptr) return -1;
    for (s32 i = 0; i < character_spawnRecordCount; i++)
        if (character_spawnRecords[i].id == id) return i;
    return -1;
}
